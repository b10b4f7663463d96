// Captures what the device sends into a file until a read brings nothing.
#pragma once

#include "MessagePump.h"

#include <chrono>
#include <string>

// How often an idle capture asks the bridge whether bytes have come.
inline constexpr std::chrono::milliseconds CapturePollInterval{4};

// Stores every read of 10 bytes or more, drops reads of 1 to 9 bytes (and then waits for the
// queue again), and ends on a read of 0 bytes, a failed read or a failed queue query. There is no time limit
// while the queue query succeeds and nothing arrives. Switches error boxes off. Throws IoError
// when the file cannot be created, written or closed.
void ReceiveToFile(const std::string& fileName, MessagePump& pump);
