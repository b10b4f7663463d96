// The virtual cable's two ends, the updater's simulator backend and virerora-sim, agree on
// these; keeping them in one place lets neither end drift from the other. The sockets are
// POSIX sockets on Unix and Winsock's on Windows, which has TCP only; everything the two differ
// in (closing, errors, waiting, SIGPIPE) stays in here.
#pragma once

#include "Address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace cable {

// Asked of the kernel for each direction of a connection. Linux doubles it for its bookkeeping
// and still keeps no more than a few KiB in flight, about what the bridge's FIFO holds, so a
// side that stops reading makes the other side's writes back up.
inline constexpr int BufferBytes = 4096;

#ifdef _WIN32
using NativeSocket = std::uintptr_t; // Winsock's SOCKET
inline constexpr NativeSocket NoSocket = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket NoSocket = -1;
#endif

// Owns one socket and closes it when it goes, so no early return leaks one.
class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket socket)
        : socket_(socket)
    {
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept
        : socket_(std::exchange(other.socket_, NoSocket))
    {
    }
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.socket_, NoSocket));
        return *this;
    }
    ~Socket() { reset(); }

    [[nodiscard]] NativeSocket get() const { return socket_; }
    [[nodiscard]] bool valid() const { return socket_ != NoSocket; }
    void reset(NativeSocket socket = NoSocket);

private:
    NativeSocket socket_ = NoSocket;
};

// The last socket call's error: errno, or WSAGetLastError() on Windows.
[[nodiscard]] int LastError();
[[nodiscard]] std::string ErrorText(int error);
// The call would have had to wait, or a connect goes on in the background.
[[nodiscard]] bool WouldBlock(int error);
[[nodiscard]] bool Interrupted(int error);

enum class ConnectOutcome {
    Connected,
    NoSocket,      // no socket could be made
    NoSocketFile,  // a Unix path with no socket at it
    NobodyListens, // refused: nothing listens there
    Busy,          // the listener's backlog is full, or the connection did not complete in time
    NoPermission,  // the socket file may not be used
    Failed,        // anything else; see the error
};

struct Connection {
    Socket socket; // valid only when Connected
    ConnectOutcome outcome = ConnectOutcome::Failed;
    int error = 0;
};

// A non-blocking connection with BufferBytes each way and, over TCP, small writes sent at once.
// A connection still not made after waitMs counts as Busy.
[[nodiscard]] Connection Connect(const Address& address, int waitMs);

struct Listener {
    Socket socket;   // non-blocking; invalid when it failed
    Address address; // where it listens: a TCP port 0 replaced by the one the system gave
    std::string error;
};

// Listens at the address. At a Unix path, a stale socket nobody listens on is replaced; a live
// one, or a file of another kind, is left alone and refused.
[[nodiscard]] Listener Listen(const Address& address, int backlog);
// Removes the socket file a listener at a Unix path left; nothing for TCP.
void RemoveSocketFile(const Address& address);
// The next connection waiting, non-blocking and with the cable's buffers; invalid when none.
[[nodiscard]] Socket Accept(NativeSocket listener);

// One send or receive that never waits and never raises SIGPIPE: the bytes moved, 0 from a
// receive when the peer ended the stream, -1 on failure (see LastError()).
[[nodiscard]] long Send(NativeSocket socket, const void* bytes, std::size_t count);
[[nodiscard]] long Receive(NativeSocket socket, void* bytes, std::size_t count);
// Bytes waiting to be read; -1 when the socket cannot be asked.
[[nodiscard]] long PendingBytes(NativeSocket socket);

enum class Direction { Input, Output };

// Waits until the socket is ready in that direction, or in a state the next call there will
// report (closed, reset, failed to connect): 1; 0 on time-out (-1 ms waits for ever); -1 when
// the wait itself fails. Retried on signals.
[[nodiscard]] int WaitFor(NativeSocket socket, Direction direction, int timeoutMs);

enum class PeerState {
    Connected,
    HungUp,  // closed, shut its sending side, or reset the connection
    Unknown, // the socket could not be asked
};

// Looks for the peer's hang-up for up to waitMs. Bytes the peer sends meanwhile stay queued for
// the reader. On Unix they do not end the wait; on Windows, which cannot look past them, bytes
// waiting count as Connected (the end behind them shows once they are read).
[[nodiscard]] PeerState WatchPeer(NativeSocket socket, int waitMs = 0);

} // namespace cable
