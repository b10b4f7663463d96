#include "SimulatorLog.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace simlog {

double SimLog::rxTime(std::size_t offset) const
{
    const auto chunk = std::upper_bound(rxChunks.begin(), rxChunks.end(), offset,
                                        [](std::size_t at, const Chunk& c) { return at < c.end; });
    return chunk == rxChunks.end() ? -1.0 : chunk->time;
}

bool SimLog::hasEvent(const std::string& part) const
{
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.find(part) != std::string::npos; });
}

std::string ParseSimLog(std::istream& in, SimLog& log)
{
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        double time = 0;
        std::string tag;
        if (!(fields >> time >> tag))
            return "line " + std::to_string(number) + " has no time and tag";
        if (tag == "EV") {
            std::string text;
            std::getline(fields >> std::ws, text);
            log.events.push_back(text);
            continue;
        }
        std::size_t count = 0;
        std::string hex;
        if ((tag != "RX" && tag != "TX") || !(fields >> count >> hex) || hex.size() != 2 * count)
            return "line " + std::to_string(number) + " is not \"T RX|TX N HEX\": " + line;
        std::vector<std::uint8_t>& bytes = tag == "RX" ? log.rx : log.tx;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned value = 0;
            if (std::sscanf(hex.c_str() + 2 * i, "%2x", &value) != 1)
                return "line " + std::to_string(number) + " has bad hex";
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
        if (tag == "RX")
            log.rxChunks.push_back({time, log.rx.size()});
    }
    return {};
}

SimLog ReadSimLog(const std::filesystem::path& file)
{
    SimLog log;
    std::ifstream in(file);
    // A line the simulator is still writing may be cut; what came before it counts.
    (void)ParseSimLog(in, log);
    return log;
}

} // namespace simlog
