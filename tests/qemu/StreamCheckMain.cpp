// virerora-stream-check SCENARIO SIM_LOG MAIN_BIN DISPLAY_BIN [GUEST_TOTAL]
// Prints one line per check and per figure; exits 0 only when every check passed.
#include "StreamCheck.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: %s complete|refused|unplug-main SIM_LOG MAIN_BIN "
                     "DISPLAY_BIN [GUEST_TOTAL]\n",
                     argv[0]);
        return 2;
    }
    const auto scenario = streamcheck::ScenarioFromName(argv[1]);
    if (!scenario) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    std::ifstream logFile(argv[2]);
    if (!logFile) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 2;
    }
    streamcheck::SimLog log;
    if (const std::string error = streamcheck::ParseSimLog(logFile, log); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> main;
    std::vector<std::uint8_t> display;
    if (!streamcheck::ReadFile(argv[3], main) || !streamcheck::ReadFile(argv[4], display)) {
        std::fprintf(stderr, "cannot read the image files\n");
        return 2;
    }
    std::optional<std::uint32_t> guestTotal;
    if (argc == 6)
        guestTotal = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));

    const streamcheck::Report report =
        streamcheck::Check(log, *scenario, {main, display}, guestTotal);
    for (const auto& line : report.passed)
        std::printf("ok: %s\n", line.c_str());
    for (const auto& line : report.failed)
        std::printf("FAIL: %s\n", line.c_str());
    for (const auto& line : report.measured)
        std::printf("measured: %s\n", line.c_str());
    return report.ok() ? 0 : 1;
}
