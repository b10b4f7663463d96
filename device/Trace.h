// A support trace of the device link and the wizard: every bridge call, the transfer's frames,
// pauses and images, the monitor's connects and losses, the wizard's states. It is off unless
// the program switches a channel on, and then each line goes to the sink the program installs
// (the window sends them to its logging categories). Off, a trace point costs one test of a
// flag.
#pragma once

#include <cstdarg>
#include <string>

namespace trace {

enum class Channel {
    Usb,
    Transfer,
    Monitor,
    Wizard,
    // Why a plugged-in device cannot be opened: a warning, for whoever helps the user.
    Problem,
};

// Where the lines of the channels that are on go.
using Sink = void (*)(Channel channel, const std::string& line);
void SetSink(Sink sink);
void Enable(Channel channel, bool on);
[[nodiscard]] bool Enabled(Channel channel);

// GCC and clang check the arguments against the format. With mingw-w64, libstdc++ switches the
// C library's printf family to C99 formatting (%zu and the like), which is not what GCC's
// printf check assumes there.
#if defined(__MINGW32__)
#define VIRERORA_PRINTF_FORMAT(string, first) [[gnu::format(gnu_printf, string, first)]]
#elif defined(__GNUC__)
#define VIRERORA_PRINTF_FORMAT(string, first) [[gnu::format(printf, string, first)]]
#else
#define VIRERORA_PRINTF_FORMAT(string, first)
#endif
VIRERORA_PRINTF_FORMAT(2, 3) void Write(Channel channel, const char* format, ...);

} // namespace trace

// Formats only when the channel is on.
#define VIRERORA_TRACE(channel, ...)                                                               \
    do {                                                                                           \
        if (::trace::Enabled(::trace::Channel::channel))                                           \
            ::trace::Write(::trace::Channel::channel, __VA_ARGS__);                                \
    } while (false)
