#include "Pause.h"

#include <algorithm>

void Delay(double days, MessagePump& pump)
{
    using namespace std::chrono;
    // Beyond a year is as good as forever, and keeps the conversion in range.
    const double clamped = std::clamp(days, -1.0, 366.0);
    const auto length = duration_cast<nanoseconds>(duration<double, std::ratio<86400>>(clamped));
    const auto t0 = pump.now();
    for (;;) {
        // Read before the events run, so the pass that ends the pause still handles them.
        const auto elapsed = pump.now() - t0;
        pump.processMessages();
        if (elapsed > length)
            return;
        const auto remaining = ceil<milliseconds>(length - elapsed);
        pump.waitFor(std::max(remaining, milliseconds(1)));
    }
}
