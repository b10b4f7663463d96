// The cable's socket is non-blocking throughout: every wait is a poll() against the caller's
// deadline, so reads and writes end on time whatever the simulator does, and a peer that has
// gone is seen from the socket's own hang-up state rather than from a read that never comes.
#include "SimulatorDriver.h"

#include "UniqueFd.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <system_error>
#include <utility>

namespace ftdi {

std::string DefaultSimulatorSocket()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/virerora-sim.sock";
    return "/tmp/virerora-sim-" + std::to_string(::getuid()) + ".sock";
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr char Description[] = "Virerora simulator";
// What we ask of the kernel for each direction; it doubles the value for its bookkeeping and
// still keeps no more than a few KiB in flight, about what the bridge's FIFOs hold.
constexpr int CableBufferBytes = 4096;
// The host side's receive queue. Past this the device's sends wait, as they would on a bridge
// whose driver stopped fetching.
constexpr std::size_t QueueLimit = 65536;
constexpr std::size_t ReceiveChunk = 4096;
// A simulator that already serves someone accepts and closes at once; this long we watch for
// that before calling the connection ours.
constexpr int RefusalWindowMs = 100;

// A D2XX time-out (0: none) as poll() time-outs until it has run out.
class Deadline {
public:
    explicit Deadline(std::uint32_t ms)
        : unlimited_(ms == 0)
        , end_(Clock::now() + std::chrono::milliseconds(ms))
    {
    }

    // -1 waits for ever; 0 once the time is up still lets poll() look once.
    [[nodiscard]] int pollTimeout() const
    {
        if (unlimited_)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

private:
    bool unlimited_;
    Clock::time_point end_;
};

// Peer closed (both flags), shut its sending side, or reset the connection.
constexpr short HangUpEvents = POLLHUP | POLLRDHUP | POLLERR;

// poll() on one descriptor, retried on signals: the revents, 0 on time-out, -1 on failure.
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

} // namespace

struct SimulatorDriver::Connection {
    explicit Connection(UniqueFd socket)
        : fd(std::move(socket))
    {
    }

    // False once the peer has gone; asks the socket, so it holds without reading anything.
    [[nodiscard]] bool alive()
    {
        if (!gone) {
            const int revents = PollOne(fd.get(), POLLRDHUP, 0);
            gone = revents < 0 || (revents & HangUpEvents) != 0;
        }
        return !gone;
    }

    // Moves what is readable now into the queue, up to limit bytes queued. Notices an
    // end-of-stream or a reset; once the peer has gone the bytes it sent before still come.
    void drain(std::size_t limit)
    {
        std::array<std::uint8_t, ReceiveChunk> chunk;
        while (received.size() < limit) {
            const auto want = std::min(chunk.size(), limit - received.size());
            const ssize_t n = ::recv(fd.get(), chunk.data(), want, MSG_DONTWAIT);
            if (n > 0) {
                received.insert(received.end(), chunk.begin(), chunk.begin() + n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            gone = true; // 0: end of stream; anything else: the connection broke
            return;
        }
    }

    // Drops the queue and what the socket holds now, not what the device sends meanwhile.
    void discardInput()
    {
        received.clear();
        int pending = 0;
        if (::ioctl(fd.get(), FIONREAD, &pending) != 0)
            return;
        std::array<std::uint8_t, ReceiveChunk> sink;
        while (pending > 0) {
            const auto want = std::min(sink.size(), static_cast<std::size_t>(pending));
            const ssize_t n = ::recv(fd.get(), sink.data(), want, MSG_DONTWAIT);
            if (n > 0) {
                pending -= static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                gone = true;
            return;
        }
    }

    UniqueFd fd;
    std::deque<std::uint8_t> received;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    bool gone = false;
};

SimulatorDriver::SimulatorDriver(std::filesystem::path socketPath)
    : path_(std::move(socketPath))
{
}

SimulatorDriver::~SimulatorDriver() = default;

SimulatorDriver::Connection* SimulatorDriver::find(Handle handle) const
{
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == connections_.end() ? nullptr : it->second.get();
}

bool SimulatorDriver::pluggedIn() const
{
    std::error_code error;
    return std::filesystem::is_socket(path_, error);
}

bool SimulatorDriver::holdsLiveConnection()
{
    // A handle whose peer has gone holds nothing: the simulator, plugged in again, is free.
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const auto& entry) { return entry.second->alive(); });
}

Status SimulatorDriver::listDevices(void* arg1, void* arg2, std::uint32_t flags)
{
    if (flags == ListNumberOnly) {
        if (!arg1)
            return InvalidParameter;
        *static_cast<std::uint32_t*>(arg1) = pluggedIn() ? 1 : 0;
        return Ok;
    }
    if (flags != (ListByIndex | OpenByDescription) || !arg2)
        return InvalidParameter;

    auto* description = static_cast<char*>(arg2);
    description[0] = '\0';
    if (reinterpret_cast<std::uintptr_t>(arg1) != 0 || !pluggedIn())
        return DeviceNotFound;
    static_assert(sizeof Description <= DescriptionCapacity);
    std::memcpy(description, Description, sizeof Description);
    return Ok;
}

Status SimulatorDriver::open(int index, Handle* handle)
{
    if (!handle)
        return InvalidParameter;
    openProblem_ = {};
    if (index != 0 || !pluggedIn())
        return DeviceNotFound;
    const auto refuse = [this](OpenProblem kind, std::string why) {
        openProblem_ = {kind, std::move(why)};
        return DeviceNotOpened;
    };
    // D2XX will not open a device twice; the caller keeps using the handle it has.
    if (holdsLiveConnection())
        return refuse(OpenProblem::None, "The simulator is already open in this program.");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = path_.native();
    if (path.size() >= sizeof address.sun_path)
        return refuse(OpenProblem::Failed, "The simulator's socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        openProblem_ = {OpenProblem::Failed,
                        std::string("No socket for the simulator: ") + std::strerror(errno) + "."};
        return InsufficientResources;
    }
    // Failing to shrink the buffers leaves a cable that holds more; it still works.
    for (const int option : {SO_SNDBUF, SO_RCVBUF})
        ::setsockopt(fd.get(), SOL_SOCKET, option, &CableBufferBytes, sizeof CableBufferBytes);

    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR: return DeviceNotFound; // unplugged since we looked
        case ECONNREFUSED:
            return refuse(OpenProblem::Failed, "The simulator is not running at " + path + ".");
        case EAGAIN:
            // Its backlog is full: others are queueing for the one connection it takes.
            return refuse(OpenProblem::Busy,
                          "The simulator at " + path + " is busy with another connection.");
        case EACCES:
        case EPERM:
            return refuse(OpenProblem::NoPermission,
                          "No permission to use the simulator's socket " + path + ".");
        default:
            return refuse(OpenProblem::Failed, "The simulator at " + path + " cannot be reached: " +
                                                   std::strerror(error) + ".");
        }
    }

    // Bytes the simulator sends right away stay queued in the socket for the first read.
    const int revents = PollOne(fd.get(), POLLRDHUP, RefusalWindowMs);
    if (revents < 0 || (revents & HangUpEvents) != 0)
        return refuse(OpenProblem::Busy,
                      "The simulator at " + path + " is connected to another program.");

    const std::uintptr_t id = nextId_++;
    connections_.emplace(id, std::make_unique<Connection>(std::move(fd)));
    *handle = reinterpret_cast<Handle>(id);
    return Ok;
}

Status SimulatorDriver::close(Handle handle)
{
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == connections_.end())
        return InvalidHandle;
    connections_.erase(it);
    return Ok;
}

Status SimulatorDriver::resetDevice(Handle handle)
{
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    // Nothing waits on our side to be sent, so a reset only empties the receive side.
    connection->discardInput();
    return connection->alive() ? Ok : IoError;
}

Status SimulatorDriver::purge(Handle handle, std::uint32_t mask)
{
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    if ((mask & ~(PurgeRx | PurgeTx)) != 0)
        return InvalidParameter;
    // Transmit side: whatever a write handed over already sits with the device.
    if ((mask & PurgeRx) != 0)
        connection->discardInput();
    return connection->alive() ? Ok : IoError;
}

Status SimulatorDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    if (!connection->alive())
        return IoError;
    connection->readTimeoutMs = readMs;
    connection->writeTimeoutMs = writeMs;
    return Ok;
}

Status SimulatorDriver::getQueueStatus(Handle handle, std::uint32_t* rxBytes)
{
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    if (!rxBytes)
        return InvalidParameter;
    connection->drain(QueueLimit);
    // The unplug test of the layer above: fail even while bytes wait to be read, or a device
    // that went away after answering would look present for as long as nobody reads.
    if (!connection->alive())
        return IoError;
    *rxBytes = static_cast<std::uint32_t>(connection->received.size());
    return Ok;
}

Status SimulatorDriver::write(Handle handle, const void* buffer, std::uint32_t count,
                              std::uint32_t* written)
{
    if (!written)
        return InvalidParameter;
    *written = 0;
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    if (!buffer && count > 0)
        return InvalidParameter;
    if (!connection->alive())
        return IoError;

    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const Deadline deadline(connection->writeTimeoutMs);
    while (*written < count) {
        const int revents = PollOne(connection->fd.get(), POLLOUT, deadline.pollTimeout());
        if (revents == 0)
            break; // time-out: the caller learns from the count what went out
        if (revents < 0) {
            connection->gone = true;
            return IoError;
        }
        const ssize_t n = ::send(connection->fd.get(), bytes + *written, count - *written,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            *written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        connection->gone = true; // EPIPE, ECONNRESET: the simulator let go of the cable
        return IoError;
    }
    return Ok;
}

Status SimulatorDriver::read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    if (!read)
        return InvalidParameter;
    *read = 0;
    Connection* connection = find(handle);
    if (!connection)
        return InvalidHandle;
    if (!buffer && count > 0)
        return InvalidParameter;

    // A caller asking for more than the usual queue must not find the queue full and spin.
    const std::size_t limit = std::max<std::size_t>(QueueLimit, count);
    const Deadline deadline(connection->readTimeoutMs);
    connection->drain(limit);
    while (!connection->gone && connection->received.size() < count) {
        const int revents =
            PollOne(connection->fd.get(), POLLIN | POLLRDHUP, deadline.pollTimeout());
        if (revents == 0)
            break;
        if (revents < 0) {
            connection->gone = true;
            break;
        }
        connection->drain(limit);
    }

    auto& received = connection->received;
    const auto n = std::min<std::size_t>(count, received.size());
    std::copy_n(received.begin(), n, static_cast<std::uint8_t*>(buffer));
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
    *read = static_cast<std::uint32_t>(n);
    return n < count && connection->gone ? IoError : Ok;
}

} // namespace ftdi
