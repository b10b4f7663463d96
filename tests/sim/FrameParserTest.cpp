// Frame recognition in the simulator's input: every case is fed whole and byte by byte, and the
// two must agree, since the socket may split the stream anywhere.
#include "FrameParser.h"
#include "Bytes.h"
#include "CaseName.h"
#include "StrayBytes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using sim::FrameParser;
using sim::ParserEvent;
using Kind = ParserEvent::Kind;
using test_support::PrintTo;

// The frame with code 0 that must come before a command; 8 bytes long, like the commands.
const Bytes LeadIn = FrameBytes(0);

// The event expected for an accepted frame. Its raw bytes are the first four: sync pair, code and
// complement, which add up to 0xFF, as in 0x09 and 0xF6. The arguments appear as numbers only.
ParserEvent Frame(std::uint8_t code, std::uint16_t first = 0, std::uint16_t second = 0)
{
    ParserEvent event;
    event.kind = Kind::Frame;
    event.code = code;
    event.first = first;
    event.second = second;
    event.raw = {0x78, 0x87, code, static_cast<std::uint8_t>(0xFF - code)};
    return event;
}

// Same content as a good frame; the kind alone says that no lead-in was waiting for it.
ParserEvent WithoutLeadIn(std::uint8_t code)
{
    ParserEvent event = Frame(code);
    event.kind = Kind::MissingLeadIn;
    return event;
}

// Keeps the complement as it was received. The parser gives up at this fourth byte, so there are
// no arguments to report.
ParserEvent Bad(std::uint8_t code, std::uint8_t complement)
{
    ParserEvent event;
    event.kind = Kind::BadFrame;
    event.code = code;
    event.raw = {0x78, 0x87, code, complement};
    return event;
}

// Carries a count and not the bytes themselves.
ParserEvent Stray(std::size_t count)
{
    ParserEvent event;
    event.kind = Kind::StrayBytes;
    event.count = count;
    return event;
}

// Uses one parser throughout, since a frame now spans eight calls and has to be remembered between
// them.
std::vector<ParserEvent> ByteByByte(const Bytes& input)
{
    FrameParser parser;
    std::vector<ParserEvent> events;
    for (const std::uint8_t byte : input) {
        const std::vector<ParserEvent> some = parser.feed(std::span(&byte, 1));
        events.insert(events.end(), some.begin(), some.end());
    }
    // Fed this way, noise can be reported in several small events. Merging neighbours makes the
    // result comparable with that of a single call.
    return MergeStrayBytes(events);
}

struct ParserCase {
    const char* name;
    Bytes input;
    std::vector<ParserEvent> expected;
};

class FrameParserStream : public ::testing::TestWithParam<ParserCase> {};

// Each way of feeding gets a parser of its own, so no state carries over from one to the other.
TEST_P(FrameParserStream, findsTheSameEventsWholeAndByteByByte)
{
    const ParserCase& c = GetParam();
    FrameParser parser;
    EXPECT_EQ(MergeStrayBytes(parser.feed(c.input)), c.expected) << "fed whole";
    EXPECT_EQ(ByteByByte(c.input), c.expected) << "fed byte by byte";
}

// A lead-in is used up by one command and is also lost to noise or a bad frame in between: the
// single 0x55 turns the following identify into one without lead-in. For code 5 the complement
// would be 0xFA; the 0x78 found there makes the frame bad but also begins the next one, so the
// lead-in behind it is still recognised.
INSTANTIATE_TEST_SUITE_P(
    Sim, FrameParserStream,
    ::testing::Values(
        ParserCase{"identify", Join({LeadIn, FrameBytes(9)}), {Frame(0), Frame(9)}},
        ParserCase{"mainImage", Join({LeadIn, FrameBytes(7)}), {Frame(0), Frame(7)}},
        ParserCase{"displayImage", Join({LeadIn, FrameBytes(8)}), {Frame(0), Frame(8)}},
        ParserCase{"startUpdate", Join({LeadIn, FrameBytes(10)}), {Frame(0), Frame(10)}},
        ParserCase{"argumentsAreBigEndian",
                   Join({LeadIn, FrameBytes(9, 0x0102, 0x0304)}),
                   {Frame(0), Frame(9, 0x0102, 0x0304)}},
        ParserCase{"unknownCodeIsStillAFrame", Join({LeadIn, FrameBytes(5)}), {Frame(0), Frame(5)}},
        ParserCase{"commandWithoutLeadIn", FrameBytes(9), {WithoutLeadIn(9)}},
        ParserCase{"leadInCountsForOneCommandOnly",
                   Join({LeadIn, FrameBytes(7), FrameBytes(8)}),
                   {Frame(0), Frame(7), WithoutLeadIn(8)}},
        ParserCase{"repeatedLeadInStillPairs",
                   Join({LeadIn, LeadIn, FrameBytes(10)}),
                   {Frame(0), Frame(0), Frame(10)}},
        ParserCase{"badComplementThenGoodPair",
                   Join({{0x78, 0x87, 0x09, 0x00}, LeadIn, FrameBytes(9)}),
                   {Bad(9, 0x00), Frame(0), Frame(9)}},
        ParserCase{"badFrameBreaksTheLeadIn",
                   Join({LeadIn, {0x78, 0x87, 0x09, 0x09}, FrameBytes(9)}),
                   {Frame(0), Bad(9, 0x09), WithoutLeadIn(9)}},
        ParserCase{"garbageBetweenFrames",
                   Join({{0x01, 0x02, 0x03}, LeadIn, {0x55}, FrameBytes(9), {0xCC, 0x87}}),
                   {Stray(3), Frame(0), Stray(1), WithoutLeadIn(9), Stray(2)}},
        ParserCase{"loneSyncByteResyncsOnTheNext",
                   Join({{0x78}, LeadIn, FrameBytes(9)}),
                   {Stray(1), Frame(0), Frame(9)}},
        ParserCase{"syncInsideTheComplementRestarts",
                   Join({{0x78, 0x87, 0x05}, LeadIn}),
                   {Bad(5, 0x78), Frame(0)}},
        ParserCase{"cutFrameWaitsForTheRest", Join({LeadIn, {0x78, 0x87, 0x09}}), {Frame(0)}}),
    [](const ::testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

TEST(SimFrameParser, stopsRightAfterTheFirstFrameWhenAsked)
{
    // The device switches to image data right after CmdMainImage; nothing behind it may be
    // taken as a frame.
    const Bytes input = Join({{0x11}, LeadIn, FrameBytes(7), LeadIn});
    FrameParser parser;
    std::vector<ParserEvent> events;
    // One stray byte and the 8 of the lead-in are consumed. The return value tells the caller
    // where the unread rest begins.
    EXPECT_EQ(parser.feedUntilFrame(input, events), 9u);
    EXPECT_EQ(events, (std::vector<ParserEvent>{Stray(1), Frame(0)}));
    events.clear();
    // The main image frame pairs with the lead-in from the previous call, so that state is kept
    // between calls. The last 8 bytes of the input stay unread.
    EXPECT_EQ(parser.feedUntilFrame(std::span(input).subspan(9), events), 8u);
    EXPECT_EQ(events, std::vector<ParserEvent>{Frame(7)});
}

TEST(SimFrameParser, resetForgetsPartialFrameAndLeadIn)
{
    FrameParser parser;
    (void)parser.feed(Join({LeadIn, {0x78, 0x87}}));
    // The partial frame behind it has not used up the lead-in yet, so the reset has two things to
    // forget.
    ASSERT_TRUE(parser.leadInPending());
    parser.reset();
    EXPECT_FALSE(parser.leadInPending());
    // The rest of the cut frame is noise now, and the identify has lost its lead-in.
    EXPECT_EQ(MergeStrayBytes(parser.feed(Join({{0x09, 0xF6, 0, 0, 0, 0}, FrameBytes(9)}))),
              (std::vector<ParserEvent>{Stray(6), WithoutLeadIn(9)}));
}

TEST(SimFrameParser, randomStreamsGiveTheSameEventsInAnyChunking)
{
    // A fixed seed, so a failing round can be run again.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 200; ++round) {
        // Random bytes with real frames and sync bytes mixed in, so every path is taken.
        Bytes input;
        // Stops at 300 bytes or a little above, as the last addition may be a whole frame.
        while (input.size() < 300) {
            // Out of ten, one adds a lead-in, one a frame with a random code, one just the sync
            // pair, and seven a single random byte. Purely random bytes would almost never form a
            // frame.
            const int what = pick(random);
            if (what == 0)
                input.insert(input.end(), LeadIn.begin(), LeadIn.end());
            else if (what == 1) {
                const Bytes frame = FrameBytes(static_cast<std::uint8_t>(byte(random)));
                input.insert(input.end(), frame.begin(), frame.end());
            } else if (what == 2)
                input.insert(input.end(), {0x78, 0x87});
            else
                input.push_back(static_cast<std::uint8_t>(byte(random)));
        }
        FrameParser whole;
        // The reference is the parser itself, fed in one call. This test shows that chunking makes
        // no difference; what the events should be is fixed by the cases above.
        const std::vector<ParserEvent> expected = MergeStrayBytes(whole.feed(input));

        FrameParser chunked;
        std::vector<ParserEvent> events;
        // Zero is included on purpose: an empty feed must report nothing and disturb nothing.
        // Lengths below 8 split frames across calls.
        std::uniform_int_distribution<std::size_t> length(0, 20);
        for (std::span<const std::uint8_t> rest(input); !rest.empty();) {
            // Limited to what is left, since first() must not ask for more than the rest holds.
            const std::size_t n = std::min(rest.size(), length(random));
            const std::vector<ParserEvent> some = chunked.feed(rest.first(n));
            events.insert(events.end(), some.begin(), some.end());
            rest = rest.subspan(n);
        }
        ASSERT_EQ(MergeStrayBytes(events), expected) << "round " << round;
    }
}

} // namespace
