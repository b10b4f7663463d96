#include "Pause.h"

#include <algorithm>

void Delay(std::chrono::nanoseconds length, MessagePump& pump)
{
    using namespace std::chrono;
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
