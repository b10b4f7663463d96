#include "Cable.h"

#include <algorithm>
#include <climits>
#include <cstring>

#ifdef _WIN32
#include "WindowsApi.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace cable {

namespace {

#ifdef _WIN32
// Winsock is started once, on the first socket this process makes, and stays started.
bool WinsockStarted()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#endif

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    [[nodiscard]] const sockaddr* get() const
    {
        return reinterpret_cast<const sockaddr*>(&storage);
    }
};

SocketAddress AddressOf(const Address& address)
{
    SocketAddress result;
    if (address.tcp()) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(address.port);
        in.sin_addr.s_addr = htonl(address.host);
        std::memcpy(&result.storage, &in, sizeof in);
        result.length = sizeof in;
        return result;
    }
#ifndef _WIN32
    sockaddr_un un{};
    static_assert(MaxPathLength < sizeof un.sun_path);
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, address.path.data(), std::min(address.path.size(), MaxPathLength));
    std::memcpy(&result.storage, &un, sizeof un);
    result.length = sizeof un;
#endif
    return result;
}

void SetOption(NativeSocket socket, int level, int option, int value)
{
    // Failing leaves a cable that holds more or sends later; it still works, so there is
    // nothing to report.
    [[maybe_unused]] const int rc =
        ::setsockopt(socket, level, option, reinterpret_cast<const char*>(&value), sizeof value);
}

// The bridge's small FIFO each way, and, over TCP, an 8-byte frame on its way at once instead
// of waiting for the peer's acknowledgement of the last one. TCP takes its window from the
// receive buffer when it connects, so this comes before connect() and listen().
void TuneLikeTheBridge(NativeSocket socket, bool tcp)
{
    SetOption(socket, SOL_SOCKET, SO_SNDBUF, BufferBytes);
    SetOption(socket, SOL_SOCKET, SO_RCVBUF, BufferBytes);
    if (tcp)
        SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

// A stream socket for the address, non-blocking and not inherited by child processes.
Socket NewSocket(const Address& address)
{
#ifdef _WIN32
    if (!address.tcp() || !WinsockStarted()) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return Socket{};
    }
    Socket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    u_long nonBlocking = 1;
    if (socket.valid() && ::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0)
        socket.reset();
    return socket;
#else
    return Socket(
        ::socket(address.tcp() ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
#endif
}

// A connect that goes on in the background, to be waited for.
bool ConnectInProgress(int error)
{
#ifdef _WIN32
    return error == WSAEWOULDBLOCK;
#else
    // A Unix socket's EAGAIN is a full backlog, not a connect under way.
    return error == EINPROGRESS;
#endif
}

ConnectOutcome ConnectFailure(int error)
{
#ifdef _WIN32
    switch (error) {
    case WSAECONNREFUSED: return ConnectOutcome::NobodyListens;
    case WSAETIMEDOUT: return ConnectOutcome::Busy;
    case WSAEACCES: return ConnectOutcome::NoPermission;
    default: return ConnectOutcome::Failed;
    }
#else
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ConnectOutcome::NoSocketFile;
    case ECONNREFUSED: return ConnectOutcome::NobodyListens;
    case EAGAIN:
    case ETIMEDOUT: return ConnectOutcome::Busy;
    case EACCES:
    case EPERM: return ConnectOutcome::NoPermission;
    default: return ConnectOutcome::Failed;
    }
#endif
}

bool AddressInUse(int error)
{
#ifdef _WIN32
    return error == WSAEADDRINUSE || error == WSAEACCES;
#else
    return error == EADDRINUSE;
#endif
}

} // namespace

void Socket::reset(NativeSocket socket)
{
    if (socket_ != NoSocket) {
#ifdef _WIN32
        ::closesocket(socket_);
#else
        ::close(socket_);
#endif
    }
    socket_ = socket;
}

int LastError()
{
#ifdef _WIN32
    return ::WSAGetLastError();
#else
    return errno;
#endif
}

std::string ErrorText(int error)
{
#ifdef _WIN32
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "socket error " + std::to_string(error) : message;
#else
    return std::strerror(error);
#endif
}

bool WouldBlock(int error)
{
#ifdef _WIN32
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
#else
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
#endif
}

bool Interrupted(int error)
{
#ifdef _WIN32
    return error == WSAEINTR;
#else
    return error == EINTR;
#endif
}

Connection Connect(const Address& address, int waitMs)
{
    Connection result;
    Socket socket = NewSocket(address);
    if (!socket.valid()) {
        result.outcome = ConnectOutcome::NoSocket;
        result.error = LastError();
        return result;
    }
    TuneLikeTheBridge(socket.get(), address.tcp());
#ifdef _WIN32
    // Windows meets a refused connection by trying again for about two seconds; on the loopback
    // a refusal is final, and an unplugged simulator must show as gone at once.
    TCP_INITIAL_RTO_PARAMETERS once{TCP_INITIAL_RTO_UNSPECIFIED_RTT,
                                    TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS};
    DWORD returned = 0;
    ::WSAIoctl(socket.get(), SIO_TCP_INITIAL_RTO, &once, sizeof once, nullptr, 0, &returned,
               nullptr, nullptr);
#endif
    const SocketAddress target = AddressOf(address);
    if (::connect(socket.get(), target.get(), target.length) != 0) {
        const int error = LastError();
        if (!ConnectInProgress(error)) {
            result.outcome = ConnectFailure(error);
            result.error = error;
            return result;
        }
        const int ready = WaitFor(socket.get(), Direction::Output, waitMs);
        if (ready == 0) {
            // Over TCP a full backlog drops the request instead of refusing it.
            result.outcome = ConnectOutcome::Busy;
            return result;
        }
        int pending = 0;
        socklen_t size = sizeof pending;
        if (ready < 0 || ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR,
                                      reinterpret_cast<char*>(&pending), &size) != 0) {
            result.error = LastError();
            return result;
        }
        if (pending != 0) {
            result.outcome = ConnectFailure(pending);
            result.error = pending;
            return result;
        }
    }
    result.socket = std::move(socket);
    result.outcome = ConnectOutcome::Connected;
    return result;
}

Listener Listen(const Address& address, int backlog)
{
    Listener result;
    result.address = address;
#ifndef _WIN32
    if (!address.tcp()) {
        struct stat info {};
        if (::lstat(address.path.c_str(), &info) == 0) {
            if (!S_ISSOCK(info.st_mode)) {
                result.error = address.path + " exists and is not a socket";
                return result;
            }
            if (Connect(address, 0).outcome == ConnectOutcome::Connected) {
                result.error = "another program listens on " + address.path;
                return result;
            }
            ::unlink(address.path.c_str());
        }
    }
#endif
    Socket socket = NewSocket(address);
    if (!socket.valid()) {
        result.error = "socket: " + ErrorText(LastError());
        return result;
    }
    if (address.tcp()) {
#ifndef _WIN32
        // The connections of the last plug may linger in TIME_WAIT; they must not keep the
        // port from the next one. A port another program listens on stays refused.
        SetOption(socket.get(), SOL_SOCKET, SO_REUSEADDR, 1);
#endif
        // Accepted connections take their buffers, and so their window, from the listener.
        TuneLikeTheBridge(socket.get(), true);
    }
    const SocketAddress own = AddressOf(address);
    if (::bind(socket.get(), own.get(), own.length) != 0) {
        const int error = LastError();
        result.error = address.tcp() && AddressInUse(error)
                           ? "another program listens on " + address.text()
                           : "bind: " + ErrorText(error);
        return result;
    }
    if (::listen(socket.get(), backlog) != 0) {
        result.error = "listen: " + ErrorText(LastError());
        RemoveSocketFile(address);
        return result;
    }
    if (address.tcp() && address.port == 0) {
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
            result.error = "getsockname: " + ErrorText(LastError());
            return result;
        }
        result.address.port = ntohs(bound.sin_port);
    }
    result.socket = std::move(socket);
    return result;
}

void RemoveSocketFile([[maybe_unused]] const Address& address)
{
#ifndef _WIN32
    if (!address.tcp())
        ::unlink(address.path.c_str());
#endif
}

Socket Accept(NativeSocket listener)
{
#ifdef _WIN32
    Socket socket(::accept(listener, nullptr, nullptr));
    if (!socket.valid())
        return socket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket.get()), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0)
        return Socket{};
#else
    Socket socket(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.valid())
        return socket;
#endif
    // On a Unix socket the TCP option fails, and nothing is lost.
    TuneLikeTheBridge(socket.get(), true);
    return socket;
}

long Send(NativeSocket socket, const void* bytes, std::size_t count)
{
#ifdef _WIN32
    return ::send(socket, static_cast<const char*>(bytes),
                  static_cast<int>(std::min<std::size_t>(count, INT_MAX)), 0);
#else
    return ::send(socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
}

long Receive(NativeSocket socket, void* bytes, std::size_t count)
{
#ifdef _WIN32
    return ::recv(socket, static_cast<char*>(bytes),
                  static_cast<int>(std::min<std::size_t>(count, INT_MAX)), 0);
#else
    return ::recv(socket, bytes, count, MSG_DONTWAIT);
#endif
}

long PendingBytes(NativeSocket socket)
{
#ifdef _WIN32
    u_long pending = 0;
    if (::ioctlsocket(socket, FIONREAD, &pending) != 0)
        return -1;
#else
    int pending = 0;
    if (::ioctl(socket, FIONREAD, &pending) != 0)
        return -1;
#endif
    return static_cast<long>(pending);
}

int WaitFor(NativeSocket socket, Direction direction, int timeoutMs)
{
#ifdef _WIN32
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        // A connect that failed shows here, not as writable.
        FD_SET(socket, &failed);
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const bool input = direction == Direction::Input;
        const int rc = ::select(0, input ? &ready : nullptr, input ? nullptr : &ready, &failed,
                                timeoutMs < 0 ? nullptr : &limit);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (!Interrupted(LastError()))
            return -1;
    }
#else
    pollfd entry{socket, static_cast<short>(direction == Direction::Input ? POLLIN : POLLOUT), 0};
    for (;;) {
        const int rc = ::poll(&entry, 1, timeoutMs);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
#endif
}

PeerState WatchPeer(NativeSocket socket, int waitMs)
{
#ifdef _WIN32
    // A peer's end makes the socket readable; a look at the next byte tells it from data.
    const int ready = WaitFor(socket, Direction::Input, waitMs);
    if (ready < 0)
        return PeerState::Unknown;
    if (ready == 0)
        return PeerState::Connected;
    char next = 0;
    const int n = ::recv(socket, &next, 1, MSG_PEEK);
    if (n > 0 || (n < 0 && WouldBlock(LastError())))
        return PeerState::Connected;
    return PeerState::HungUp;
#else
    // POLLHUP and POLLERR come unasked; asking only for POLLRDHUP keeps data from ending the wait.
    pollfd entry{socket, POLLRDHUP, 0};
    for (;;) {
        const int rc = ::poll(&entry, 1, waitMs);
        if (rc == 0)
            return PeerState::Connected;
        if (rc > 0)
            return (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 ? PeerState::HungUp
                                                                          : PeerState::Connected;
        if (errno != EINTR)
            return PeerState::Unknown;
    }
#endif
}

} // namespace cable
