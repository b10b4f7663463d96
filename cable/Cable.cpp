#include "Cable.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cable {

std::string DefaultSocketPath()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/virerora-sim.sock";
    return "/tmp/virerora-sim-" + std::to_string(::getuid()) + ".sock";
}

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    if (path.empty() || path.size() > MaxPathLength)
        return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void LimitBuffers(int fd)
{
    for (const int option : {SO_SNDBUF, SO_RCVBUF})
        ::setsockopt(fd, SOL_SOCKET, option, &BufferBytes, sizeof BufferBytes);
}

int PollOne(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int rc = ::poll(&entry, 1, timeoutMs);
        if (rc > 0)
            return entry.revents;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

PeerState WatchPeer(int fd, int waitMs)
{
    // POLLHUP and POLLERR come unasked; asking only for POLLRDHUP keeps data from ending the wait.
    const int revents = PollOne(fd, POLLRDHUP, waitMs);
    if (revents < 0)
        return PeerState::Unknown;
    return (revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 ? PeerState::HungUp
                                                            : PeerState::Connected;
}

} // namespace cable
