// The cable plugged and pulled 500 times at random moments while the presence monitor runs,
// then a complete update. Neither open descriptors nor memory may grow across the cycles.
// VIRERORA_ENDURANCE_CYCLES sets another number of cycles for a quick run by hand.
#include "SimulatorSession.h"

#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>

namespace {

int OpenDescriptors()
{
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count - 3; // ".", ".." and the listing itself
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

class Endurance : public SimulatorSession {};

TEST_F(Endurance, fiveHundredPlugCyclesLeakNothingAndTheUpdateStillSucceeds)
{
    const char* wanted = std::getenv("VIRERORA_ENDURANCE_CYCLES");
    const int cycles = wanted ? std::atoi(wanted) : 500;
    startSimulator();
    form->Timer1Timer();
    runFor(1500);
    ASSERT_TRUE(form->connected());

    const int descriptorsBefore = OpenDescriptors();
    const long memoryBefore = ResidentKiB();
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> cycleMs(200, 3000);
    int connects = 0;
    bool wasConnected = true;
    auto runWatching = [&](int ms) {
        for (int slice = 0; slice < ms; slice += 50) {
            runFor(50);
            if (form->connected() && !wasConnected)
                ++connects;
            wasConnected = form->connected();
        }
    };
    for (int i = 0; i < cycles; ++i) {
        // Each cycle lasts between 0.2 and 3 s, split at random between pulled and plugged.
        const int length = cycleMs(random);
        const int pulled = std::uniform_int_distribution<int>(100, length - 100)(random);
        ASSERT_EQ(command("unplug"), "ok unplugged");
        runWatching(pulled);
        ASSERT_EQ(command("plug"), "ok plugged");
        runWatching(length - pulled);
    }
    runWatching(2500);
    ASSERT_TRUE(form->connected());
    const int descriptorsAfter = OpenDescriptors();
    const long memoryAfter = ResidentKiB();
    std::printf("endurance: %d cycles, %d connects seen; descriptors %d -> %d; "
                "resident memory %ld KiB -> %ld KiB\n",
                cycles, connects, descriptorsBefore, descriptorsAfter, memoryBefore, memoryAfter);
    EXPECT_LE(descriptorsAfter, descriptorsBefore) << "descriptors leaked across the cycles";
    EXPECT_LT(memoryAfter - memoryBefore, 2048) << "memory grew across the cycles";
    EXPECT_GT(connects, cycles / 4) << "the monitor followed the cable";

    upToIdentity();
    ASSERT_EQ(form->step(), WizardStep::LastWarning);
    press();
    press(); // UPDATE
    EXPECT_EQ(form->step(), WizardStep::RemoveCable);
    EXPECT_EQ(ui.SW4->text(), "71280 Bytes");
    runFor(300);
    EXPECT_TRUE(command("status").contains("display-image=valid"));
    EXPECT_TRUE(unhandled.empty());
}
