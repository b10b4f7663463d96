// A pause that keeps the window alive.
#pragma once

#include "MessagePump.h"

// The transfer's pause before each image: 2.3e-05 days, 1.9872 s.
inline constexpr double ImagePauseDays = 2.3e-05;

// Waits until strictly more than the duration (in days) has passed on a monotonic clock,
// dispatching events all the while; sleeps in the event loop rather than spinning.
void Delay(double days, MessagePump& pump);
