// The pause before each image.
#include "Pause.h"

#include "VirtualClockPump.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(Pause, endsOnlyOnceStrictlyMoreThanTheDurationHasPassed)
{
    const struct {
        nanoseconds length;
        nanoseconds atLeast;
        nanoseconds below;
    } cases[] = {
        {ImagePause, microseconds(1987200) + nanoseconds(1), milliseconds(1990)},
        {seconds(1), milliseconds(1000) + nanoseconds(1), milliseconds(1002)},
        {nanoseconds(0), nanoseconds(1), milliseconds(2)},
    };
    for (const auto& c : cases) {
        VirtualClock clock;
        VirtualClockPump pump(clock);
        const auto start = clock.now();
        Delay(c.length, pump);
        EXPECT_GE(clock.now() - start, c.atLeast) << c.length.count();
        EXPECT_LT(clock.now() - start, c.below) << c.length.count();
        EXPECT_GE(pump.passes, 2) << "events are handled while it waits";
    }
}

TEST(Pause, aNegativeDurationEndsAfterOnePass)
{
    VirtualClock clock;
    VirtualClockPump pump(clock);
    const auto start = clock.now();
    Delay(-milliseconds(864), pump);
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(pump.passes, 1);
}

TEST(Pause, sleepsInLongStretchesRatherThanPolling)
{
    VirtualClock clock;
    VirtualClockPump pump(clock);
    Delay(ImagePause, pump);
    EXPECT_LE(pump.waits, 3);
}
