// How the device code keeps the window alive while it waits. The window supplies a pump that
// dispatches its pending events; tests supply one with a virtual clock.
#pragma once

#include <chrono>

class MessagePump {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~MessagePump() = default;

    // Handles every event that is waiting and returns without waiting for new ones.
    virtual void processMessages() = 0;
    // Sleeps for about the given time while still handling events as they come.
    virtual void waitFor(std::chrono::milliseconds duration) = 0;
    // A monotonic clock, so that wall-clock changes do not stretch or cut a wait.
    [[nodiscard]] virtual Clock::time_point now() const { return Clock::now(); }
};
