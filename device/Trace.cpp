#include "Trace.h"

#include <cstdio>

namespace trace {
namespace {

Sink sink = nullptr;
bool usb = false;
bool transfer = false;

bool& Flag(Channel channel)
{
    return channel == Channel::Usb ? usb : transfer;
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
