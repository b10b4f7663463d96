// The simulator's record of what crossed the cable, one line per event:
//   T RX N HEX   a chunk read from the socket
//   T TX N HEX   a chunk written to it
//   T EV text    anything else
// T is seconds since the simulator started with three decimals, HEX is every byte in lowercase
// hex without spaces. Other tools compare these lines with what the updater wrote, so the
// format must not drift.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace sim {

[[nodiscard]] std::string HexBytes(std::span<const std::uint8_t> bytes);

class EventLog {
public:
    using Listener = std::function<void(const std::string& line)>;

    // Without a stream only the listener sees the lines.
    explicit EventLog(std::ostream* out = nullptr)
        : out_(out)
    {
    }

    void setStream(std::ostream* out) { out_ = out; }
    void setListener(Listener listener) { listener_ = std::move(listener); }

    void received(double seconds, std::span<const std::uint8_t> bytes);
    void sent(double seconds, std::span<const std::uint8_t> bytes);
    // Line breaks in `text` become spaces so that one event stays one line.
    void event(double seconds, std::string_view text);

    [[nodiscard]] static std::string FormatLine(double seconds, std::string_view tag,
                                                std::string_view rest);

private:
    void write(const std::string& line);

    std::ostream* out_ = nullptr;
    Listener listener_;
};

} // namespace sim
