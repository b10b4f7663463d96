// The virtual cable's two ends, the updater's simulator backend and virerora-sim, agree on
// these; keeping them in one place lets neither end drift from the other.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>

namespace cable {

// Asked of the kernel for each direction of a connection. Linux doubles it for its bookkeeping
// and still keeps no more than a few KiB in flight, about what the bridge's FIFO holds, so a
// side that stops reading makes the other side's writes back up.
inline constexpr int BufferBytes = 4096;

// The longest socket path an address can hold.
inline constexpr std::size_t MaxPathLength = sizeof(sockaddr_un::sun_path) - 1;

// Where the simulator listens unless told otherwise: $XDG_RUNTIME_DIR/virerora-sim.sock, else
// /tmp/virerora-sim-<uid>.sock.
[[nodiscard]] std::string DefaultSocketPath();

// The address of the socket at a path; nothing when the path is empty or longer than
// MaxPathLength.
[[nodiscard]] std::optional<sockaddr_un> SocketAddress(const std::string& path);

// Gives a connection BufferBytes each way. Failing leaves a cable that holds more; it still
// works, so there is nothing to report.
void LimitBuffers(int fd);

// poll() on one descriptor, retried on signals: the revents, 0 on time-out, -1 on failure.
[[nodiscard]] int PollOne(int fd, short events, int timeoutMs);

enum class PeerState {
    Connected,
    HungUp,  // closed, shut its sending side, or reset the connection
    Unknown, // the socket could not be asked
};

// Looks for the peer's hang-up for up to waitMs. Bytes the peer sends meanwhile do not end the
// wait, and they stay queued for the reader.
[[nodiscard]] PeerState WatchPeer(int fd, int waitMs = 0);

} // namespace cable
