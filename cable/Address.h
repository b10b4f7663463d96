// Where the virtual cable is: a Unix socket's path, or a TCP port on the loopback, which a
// Windows program reaches everywhere, under Wine too (Wine's Winsock has no Unix sockets). Both
// ends read the same text the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cable {

// The longest Unix socket path an address can hold (sockaddr_un's, less the terminator).
inline constexpr std::size_t MaxPathLength = 107;

inline constexpr std::string_view TcpPrefix = "tcp:";

struct Address {
    enum class Kind { UnixPath, Tcp };

    Kind kind = Kind::UnixPath;
    std::string path;       // UnixPath
    std::uint32_t host = 0; // Tcp: IPv4 in host order, always within 127.0.0.0/8
    std::uint16_t port = 0; // Tcp: 0 only for a listener, which the system then gives a port

    [[nodiscard]] bool tcp() const { return kind == Kind::Tcp; }
    // As it was written: the path, or tcp:127.0.0.1:PORT.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Address&, const Address&) = default;
};

// A listener may leave the port to the system (port 0); a connection needs one.
enum class AddressUse { Connect, Listen };

struct ParsedAddress {
    std::optional<Address> address;
    std::string error; // why not, when there is no address
};

// "tcp:A.B.C.D:PORT" with A.B.C.D a loopback address written in plain decimal and PORT 1 to
// 65535; anything else is a socket path (on Windows, which has no Unix sockets here, an error).
[[nodiscard]] ParsedAddress ParseAddress(std::string_view text, AddressUse use);

// Where the simulator listens unless told otherwise: on Unix $XDG_RUNTIME_DIR/virerora-sim.sock,
// else /tmp/virerora-sim-<uid>.sock; on Windows a fixed port on the loopback.
[[nodiscard]] std::string DefaultSocketPath();

} // namespace cable
