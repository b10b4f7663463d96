// The transfer, SendFirmware: the two images, each announced by its command and sent after a
// pause of about two seconds (PauseBeforeImage), then the start command that makes the device
// flash itself. Every write's outcome decides whether the next one is made.
#pragma once

#include "FirmwareImage.h"
#include "MessagePump.h"

#include <cstdint>
#include <functional>
#include <string>

struct TransferResult {
    // Image bytes the USB layer reported as written; command frames do not count.
    std::uint32_t total = 0;
    // False when any write fell short, a command frame as much as an image piece: the transfer
    // stopped there, and nothing after it was written.
    bool complete = false;
    // Both images went out whole; when the transfer is not complete, it was the start command
    // that failed, so the device may or may not be flashing.
    bool imagesSent = false;
};

// Writes from TxBuffer in pieces of at most its size, dispatching events before each write.
// Adds what each write reports to total; false when a write fell short or failed, or the device
// was opened anew between pieces (nothing more is sent).
// Told the running total after every image write.
using ProgressReport = std::function<void(std::uint32_t total)>;

bool SendImage(const FirmwareImage& image, std::uint32_t& total, MessagePump& pump,
               const ProgressReport& progress = {});

// The transfer: reset, time-outs 3000/5000 ms, count, transmit purge, error boxes on, then main
// image, display image and start command. The first write that falls short ends it.
[[nodiscard]] TransferResult SendFirmware(const FirmwareImage& main, const FirmwareImage& display,
                                          MessagePump& pump, const ProgressReport& progress = {});

// The figure the "Sent:" row shows: the total less 4, 0 below that, after a failed transfer too,
// so that it never shows more than a complete one. A failed transfer's explanation quotes it, so
// the window says one number.
[[nodiscard]] std::uint32_t SentBytesShown(std::uint32_t total);
// The "Sent:" value, e.g. "71280 Bytes".
[[nodiscard]] std::string SentBytesText(std::uint32_t total);
