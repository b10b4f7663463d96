// A line at a time on standard output, each marked with who speaks and the seconds since the
// program began, as the programs that run the wizard without a window report what they see
// (the QEMU guest, the Windows D2XX check): "[guest   1.234] ...".
#pragma once

#include "Trace.h"

#include <chrono>

class Narrator {
public:
    explicit Narrator(const char* who)
        : who_(who)
    {
    }

    VIRERORA_PRINTF_FORMAT(2, 3) void operator()(const char* format, ...) const;

private:
    const char* who_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
