#include "Address.h"

#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace cable {

namespace {

#ifdef _WIN32
// The simulator's port on Windows when none is given: in the registered range, away from the
// ports the system hands out by itself.
constexpr std::uint16_t DefaultPort = 45450;
#endif

// A decimal number of at most maxDigits digits, without sign or leading zeros.
std::optional<unsigned> Decimal(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Four decimal parts of 0 to 255: no other spelling an inet_aton() would also take.
std::optional<std::uint32_t> Ipv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        const std::optional<unsigned> value = Decimal(text.substr(0, dot), 3);
        if (!value || *value > 255)
            return std::nullopt;
        address = (address << 8) | *value;
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return address;
}

std::string Dotted(std::uint32_t host)
{
    return std::to_string(host >> 24) + '.' + std::to_string((host >> 16) & 0xFF) + '.' +
           std::to_string((host >> 8) & 0xFF) + '.' + std::to_string(host & 0xFF);
}

ParsedAddress Refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

ParsedAddress ParseTcp(std::string_view text, AddressUse use)
{
    const std::string written(text);
    text.remove_prefix(TcpPrefix.size());
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return Refused(written + " has no port: write tcp:127.0.0.1:PORT");
    const std::optional<std::uint32_t> host = Ipv4(text.substr(0, colon));
    if (!host)
        return Refused(written + ": the host must be an IPv4 address such as 127.0.0.1");
    // The cable carries the device's serial stream with no authentication: whoever reaches the
    // port drives the device. So both ends stay on this computer's loopback.
    if ((*host >> 24) != 127)
        return Refused(written + ": only a loopback address (127.x.x.x) is allowed");
    const std::optional<unsigned> port = Decimal(text.substr(colon + 1), 5);
    const unsigned lowest = use == AddressUse::Listen ? 0 : 1;
    if (!port || *port < lowest || *port > 65535)
        return Refused(written + ": the port must be a number from " + std::to_string(lowest) +
                       " to 65535");
    Address address;
    address.kind = Address::Kind::Tcp;
    address.host = *host;
    address.port = static_cast<std::uint16_t>(*port);
    return {address, {}};
}

} // namespace

std::string Address::text() const
{
    if (!tcp())
        return path;
    return std::string(TcpPrefix) + Dotted(host) + ':' + std::to_string(port);
}

ParsedAddress ParseAddress(std::string_view text, AddressUse use)
{
    if (text.substr(0, TcpPrefix.size()) == TcpPrefix)
        return ParseTcp(text, use);
#ifdef _WIN32
    return Refused("\"" + std::string(text) +
                   "\" is no cable address here: write tcp:127.0.0.1:PORT");
#else
    if (text.empty() || text.size() > MaxPathLength)
        return Refused("the socket path must have 1 to " + std::to_string(MaxPathLength) +
                       " characters");
    Address address;
    address.path = std::string(text);
    return {address, {}};
#endif
}

std::string DefaultSocketPath()
{
#ifdef _WIN32
    return std::string(TcpPrefix) + "127.0.0.1:" + std::to_string(DefaultPort);
#else
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/virerora-sim.sock";
    return "/tmp/virerora-sim-" + std::to_string(::getuid()) + ".sock";
#endif
}

} // namespace cable
