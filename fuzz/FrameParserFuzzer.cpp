// The simulated device's frame parser against a plain reference scan of the same stream, fed
// whole, byte by byte and in chunks of any size, and again after a reset.
//
// Input: two bytes that seed the chunking, then the stream.
#include "FrameParser.h"
#include "FuzzSupport.h"
#include "StrayBytes.h"

#include <span>

namespace {

using sim::FrameParser;
using sim::ParserEvent;
using Kind = ParserEvent::Kind;
using Events = std::vector<ParserEvent>;

constexpr std::uint8_t Complement(std::uint8_t code)
{
    return static_cast<std::uint8_t>(0xFF - code);
}

struct Expected {
    Events events;
    bool leadInPending = false;
};

// The stream read left to right: a frame wherever 78 87 and a matching complement start, a bad
// frame where the complement is wrong, a stray byte otherwise; an unfinished frame at the end
// is neither.
Expected Reference(std::span<const std::uint8_t> s)
{
    Expected out;
    std::size_t stray = 0;
    auto flush = [&] {
        if (stray == 0)
            return;
        ParserEvent event;
        event.kind = Kind::StrayBytes;
        event.count = stray;
        out.events.push_back(event);
        stray = 0;
    };
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        if (s[i] == sim::FrameSync0 && i + 1 == n)
            break;
        if (s[i] != sim::FrameSync0 || s[i + 1] != sim::FrameSync1) {
            ++stray;
            out.leadInPending = false;
            ++i;
            continue;
        }
        if (n - i < 4)
            break;
        ParserEvent event;
        event.code = s[i + 2];
        event.raw = {s[i], s[i + 1], s[i + 2], s[i + 3]};
        if (s[i + 3] != Complement(s[i + 2])) {
            flush();
            event.kind = Kind::BadFrame;
            out.events.push_back(event);
            out.leadInPending = false;
            // 78 87 c 78: the last byte may begin the next frame.
            i += s[i + 3] == sim::FrameSync0 ? 3 : 4;
            continue;
        }
        if (n - i < sim::FrameSize)
            break;
        flush();
        event.first = static_cast<std::uint16_t>(s[i + 4] << 8 | s[i + 5]);
        event.second = static_cast<std::uint16_t>(s[i + 6] << 8 | s[i + 7]);
        if (event.code == static_cast<std::uint8_t>(sim::Command::LeadIn)) {
            event.kind = Kind::Frame;
            out.leadInPending = true;
        } else {
            event.kind = out.leadInPending ? Kind::Frame : Kind::MissingLeadIn;
            out.leadInPending = false;
        }
        out.events.push_back(event);
        i += sim::FrameSize;
    }
    flush();
    return out;
}

void CheckWellFormed(const Events& events)
{
    for (const ParserEvent& event : events) {
        switch (event.kind) {
        case Kind::Frame:
        case Kind::MissingLeadIn:
            FUZZ_CHECK(event.raw[0] == sim::FrameSync0 && event.raw[1] == sim::FrameSync1);
            FUZZ_CHECK(event.raw[2] == event.code);
            FUZZ_CHECK(event.raw[3] == Complement(event.code));
            FUZZ_CHECK(event.kind == Kind::Frame ||
                       event.code != static_cast<std::uint8_t>(sim::Command::LeadIn));
            FUZZ_CHECK(!sim::CommandName(event.code).empty());
            break;
        case Kind::BadFrame:
            FUZZ_CHECK(event.raw[0] == sim::FrameSync0 && event.raw[1] == sim::FrameSync1);
            FUZZ_CHECK(event.raw[2] == event.code);
            FUZZ_CHECK(event.raw[3] != Complement(event.code));
            break;
        case Kind::StrayBytes: FUZZ_CHECK(event.count > 0); break;
        }
    }
}

void CheckAgainst(const Events& events, const FrameParser& parser, const Expected& expected)
{
    CheckWellFormed(events);
    FUZZ_CHECK(MergeStrayBytes(events) == expected.events);
    FUZZ_CHECK(parser.leadInPending() == expected.leadInPending);
}

// xorshift: chunk sizes and the choice of call, reproducible from the input.
struct Chunker {
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    Chunker chunker{0x9E3779B9u ^ (std::uint32_t{data[0]} << 8 | data[1])};
    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    const Expected expected = Reference(stream);

    {
        FrameParser parser;
        CheckAgainst(parser.feed(stream), parser, expected);
    }
    {
        FrameParser parser;
        Events events;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const Events got = parser.feed(stream.subspan(i, 1));
            events.insert(events.end(), got.begin(), got.end());
        }
        CheckAgainst(events, parser, expected);
    }

    FrameParser parser;
    Events events;
    std::span<const std::uint8_t> rest = stream;
    while (!rest.empty()) {
        const std::uint32_t r = chunker.next();
        // Mostly short chunks, sometimes long ones, as a socket delivers them.
        const std::size_t want = (r & 3) == 0 ? r % 600 + 1 : r % 17 + 1;
        const std::span<const std::uint8_t> chunk = rest.first(std::min(want, rest.size()));
        if (r & 0x100) {
            const Events got = parser.feed(chunk);
            events.insert(events.end(), got.begin(), got.end());
            rest = rest.subspan(chunk.size());
            continue;
        }
        const std::size_t before = events.size();
        const std::size_t used = parser.feedUntilFrame(chunk, events);
        FUZZ_CHECK(used >= 1 && used <= chunk.size());
        // Stopping early is only for a completed frame, and nothing may follow it.
        if (used < chunk.size()) {
            FUZZ_CHECK(events.size() > before);
            FUZZ_CHECK(events.back().kind == Kind::Frame ||
                       events.back().kind == Kind::MissingLeadIn);
        }
        rest = rest.subspan(used);
    }
    CheckAgainst(events, parser, expected);

    // After a reset the parser must not remember a partial frame or a lead-in.
    parser.reset();
    CheckAgainst(parser.feed(stream), parser, expected);
    return 0;
}
