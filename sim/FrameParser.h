// Finds the updater's 8-byte command frames in the raw byte stream the simulated device reads
// from its serial line: 78 87, code, complement, two big-endian arguments. Bytes may arrive in
// any chunking; anything that is not a frame is reported, never trusted. Pure C++ with no I/O,
// so it can be fed arbitrary input by tests and fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::uint8_t FrameSync0 = 0x78;
inline constexpr std::uint8_t FrameSync1 = 0x87;
inline constexpr std::size_t FrameSize = 8;

enum class Command : std::uint8_t {
    LeadIn = 0,
    MainImage = 7,
    DisplayImage = 8,
    Identify = 9,
    StartUpdate = 10,
};

// "CmdIdentify" for the codes the device knows, "code 0x05" for the others.
[[nodiscard]] std::string CommandName(std::uint8_t code);

struct ParserEvent {
    enum class Kind {
        // A complete frame: the lead-in itself, or a command right after a lead-in.
        Frame,
        // A complete command frame (not a lead-in) that did not follow a lead-in directly.
        MissingLeadIn,
        // 78 87 and a code whose complement byte is wrong; `raw` holds the four bytes.
        BadFrame,
        // `count` bytes that belong to no frame.
        StrayBytes,
    };
    Kind kind = Kind::StrayBytes;
    std::uint8_t code = 0;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::array<std::uint8_t, 4> raw{};
    std::size_t count = 0;

    friend bool operator==(const ParserEvent&, const ParserEvent&) = default;
};

class FrameParser {
public:
    // Consumes all of `bytes` and returns what it found, in stream order. A frame cut by the
    // end of the chunk completes with the next call.
    [[nodiscard]] std::vector<ParserEvent> feed(std::span<const std::uint8_t> bytes);

    // Consumes bytes up to and including the first complete frame (Frame or MissingLeadIn)
    // and returns how many it took, so the caller can treat what follows differently, for
    // example as image data. Events go to the end of `out`.
    std::size_t feedUntilFrame(std::span<const std::uint8_t> bytes, std::vector<ParserEvent>& out);

    // Forgets a partial frame, pending stray bytes and a lead-in seen.
    void reset();

    [[nodiscard]] bool leadInPending() const { return leadIn_; }

private:
    // Returns true when the byte completed a frame.
    bool push(std::uint8_t byte, std::vector<ParserEvent>& out);
    void flushStray(std::vector<ParserEvent>& out);

    std::array<std::uint8_t, FrameSize> frame_{};
    std::size_t filled_ = 0;
    std::size_t stray_ = 0;
    bool leadIn_ = false;
};

} // namespace sim
