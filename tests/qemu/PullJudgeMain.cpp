// virerora-pull-judge SIM_LOG CONSOLE PLAN MAIN_BIN DISPLAY_BIN
// Judges every run of the pull campaign; prints one line per run, the disagreements with their
// causes and the table of phases against outcomes. Exits 0 only when no run failed a check.
#include "PullJudge.h"

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SIM_LOG CONSOLE PLAN MAIN_BIN DISPLAY_BIN\n", argv[0]);
        return 2;
    }
    std::ifstream log(argv[1]);
    std::ifstream console(argv[2]);
    std::ifstream plan(argv[3]);
    std::vector<std::uint8_t> main;
    std::vector<std::uint8_t> display;
    if (!log || !console || !plan || !streamcheck::ReadFile(argv[4], main) ||
        !streamcheck::ReadFile(argv[5], display)) {
        std::fprintf(stderr, "cannot read the campaign's files\n");
        return 2;
    }
    if (main.size() < streamcheck::MainSendLength ||
        display.size() < streamcheck::DisplaySendLength) {
        std::fprintf(stderr, "the image files are shorter than what is sent\n");
        return 2;
    }
    const pulljudge::Report report = pulljudge::Judge(log, console, plan, {main, display});
    std::fputs(pulljudge::Format(report).c_str(), stdout);
    return report.ok() ? 0 : 1;
}
