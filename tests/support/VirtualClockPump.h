// A message pump on a virtual clock: waits take no real time, and every pass can run a
// callback in place of the window's events (a monitor tick, a button press ...).
#pragma once

#include "MessagePump.h"

#include <functional>

class VirtualClock {
public:
    using Clock = MessagePump::Clock;
    [[nodiscard]] Clock::time_point now() const { return current; }
    void advance(std::chrono::nanoseconds by) { current += by; }

private:
    Clock::time_point current{std::chrono::hours(1)};
};

class VirtualClockPump : public MessagePump {
public:
    explicit VirtualClockPump(VirtualClock& clock)
        : clock(clock)
    {
    }

    void processMessages() override
    {
        ++passes;
        if (onMessages)
            onMessages();
    }
    void waitFor(std::chrono::milliseconds duration) override
    {
        ++waits;
        clock.advance(duration);
        processMessages();
    }
    [[nodiscard]] Clock::time_point now() const override { return clock.now(); }

    std::function<void()> onMessages;
    int passes = 0;
    int waits = 0;

private:
    VirtualClock& clock;
};
