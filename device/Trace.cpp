#include "Trace.h"

#include <array>
#include <cstdio>

namespace trace {
namespace {

Sink sink = nullptr;
std::array<bool, 5> enabled{};

bool& Flag(Channel channel)
{
    return enabled.at(static_cast<std::size_t>(channel));
}

} // namespace

void SetSink(Sink newSink)
{
    sink = newSink;
}

void Enable(Channel channel, bool on)
{
    Flag(channel) = on;
}

bool Enabled(Channel channel)
{
    return Flag(channel) && sink != nullptr;
}

void Write(Channel channel, const char* format, ...)
{
    if (!Enabled(channel))
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(channel, line);
}

} // namespace trace
