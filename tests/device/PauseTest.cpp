// The pause before each image.
#include "Pause.h"

#include "VirtualClockPump.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(Pause, endsOnlyOnceStrictlyMoreThanTheDurationHasPassed)
{
    const struct {
        double days;
        nanoseconds atLeast;
        nanoseconds below;
    } cases[] = {
        {ImagePauseDays, microseconds(1987200) + nanoseconds(1), milliseconds(1990)},
        {1.0 / 86400, milliseconds(1000) + nanoseconds(1), milliseconds(1002)},
        {0.0, nanoseconds(1), milliseconds(2)},
    };
    for (const auto& c : cases) {
        VirtualClock clock;
        VirtualClockPump pump(clock);
        const auto start = clock.now();
        Delay(c.days, pump);
        EXPECT_GE(clock.now() - start, c.atLeast) << c.days;
        EXPECT_LT(clock.now() - start, c.below) << c.days;
        EXPECT_GE(pump.passes, 2) << "events are handled while it waits";
    }
}

TEST(Pause, aNegativeDurationEndsAfterOnePass)
{
    VirtualClock clock;
    VirtualClockPump pump(clock);
    const auto start = clock.now();
    Delay(-1e-5, pump);
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(pump.passes, 1);
}

TEST(Pause, sleepsInLongStretchesRatherThanPolling)
{
    VirtualClock clock;
    VirtualClockPump pump(clock);
    Delay(ImagePauseDays, pump);
    EXPECT_LE(pump.waits, 3);
}
