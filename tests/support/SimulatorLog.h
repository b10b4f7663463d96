// Reads what virerora-sim logs: "T RX N HEX" for bytes read off the cable, "T TX N HEX" for
// bytes sent, "T EV text" for events. One reader for every test that looks at a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace simlog {

// The RX lines joined, the TX lines joined likewise, the events kept.
struct SimLog {
    struct Chunk {
        double time = 0;
        std::size_t end = 0; // offset in rx just past this chunk
    };
    std::vector<std::uint8_t> rx;
    std::vector<Chunk> rxChunks;
    std::vector<std::uint8_t> tx;
    std::vector<std::string> events;

    // When the chunk holding rx[offset] was read; -1 past the end.
    [[nodiscard]] double rxTime(std::size_t offset) const;
    [[nodiscard]] bool hasEvent(const std::string& part) const;
};

// Empty on success, else why the text is no simulator log.
[[nodiscard]] std::string ParseSimLog(std::istream& in, SimLog& log);

// The log in that file; a missing file reads as an empty log.
[[nodiscard]] SimLog ReadSimLog(const std::filesystem::path& file);

} // namespace simlog
