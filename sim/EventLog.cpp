// Formats and writes log lines; each line is flushed at once so that a reader following the
// file sees an event as soon as it has happened.
#include "EventLog.h"

#include <cstdio>

namespace sim {

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string EventLog::FormatLine(double seconds, std::string_view tag, std::string_view rest)
{
    // A clock read before the start would print "-0.000".
    if (!(seconds > 0.0))
        seconds = 0.0;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", seconds);
    std::string line = stamp;
    line += ' ';
    line += tag;
    line += ' ';
    line += rest;
    return line;
}

void EventLog::received(double seconds, std::span<const std::uint8_t> bytes)
{
    write(FormatLine(seconds, "RX", std::to_string(bytes.size()) + ' ' + HexBytes(bytes)));
}

void EventLog::sent(double seconds, std::span<const std::uint8_t> bytes)
{
    write(FormatLine(seconds, "TX", std::to_string(bytes.size()) + ' ' + HexBytes(bytes)));
}

void EventLog::event(double seconds, std::string_view text)
{
    std::string flat(text);
    for (char& c : flat) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    write(FormatLine(seconds, "EV", flat));
}

void EventLog::write(const std::string& line)
{
    if (out_ != nullptr)
        *out_ << line << '\n' << std::flush;
    if (listener_)
        listener_(line);
}

} // namespace sim
