// The cable's socket is non-blocking throughout: every wait is a poll() against the caller's
// deadline, so reads and writes end on time whatever the simulator does, and a peer that has
// gone is seen from the socket's own hang-up state rather than from a read that never comes.
#include "SimulatorDriver.h"

#include "Cable.h"
#include "UniqueFd.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ftdi {

std::string DefaultSimulatorSocket()
{
    return cable::DefaultSocketPath();
}

namespace {

constexpr char Description[] = "Virerora simulator";
// The host side's receive queue. Past this the device's sends wait, as they would on a bridge
// whose driver stopped fetching.
constexpr std::size_t QueueLimit = 65536;
constexpr std::size_t ReceiveChunk = 4096;
// A simulator that already serves someone accepts and closes at once; this long we watch for
// that before calling the connection ours.
constexpr int RefusalWindowMs = 100;

// One connection to the simulator. Once the peer has gone, the bytes it sent before still come
// out of the socket.
class SocketLink final : public Link {
public:
    explicit SocketLink(UniqueFd socket)
        : fd_(std::move(socket))
    {
    }

    // Asks the socket, so it holds without reading anything.
    bool alive() override
    {
        if (!gone)
            gone = cable::WatchPeer(fd_.get()) != cable::PeerState::Connected;
        return !gone;
    }

    Status updateQueue() override
    {
        drain(QueueLimit);
        // The unplug test of the layer above: fail even while bytes wait to be read, or a
        // device that went away after answering would look present for as long as nobody reads.
        return alive() ? Ok : IoError;
    }

    Status beginRead(std::size_t wanted) override
    {
        drain(limitFor(wanted));
        return Ok;
    }

    Step receive(const Deadline& deadline, std::size_t wanted) override
    {
        const int revents = cable::PollOne(fd_.get(), POLLIN | POLLRDHUP, deadline.pollTimeout());
        if (revents == 0)
            return {.timedOut = true};
        if (revents < 0)
            gone = true;
        else
            drain(limitFor(wanted));
        return {};
    }

    Step send(std::span<const std::uint8_t> bytes, const Deadline& deadline) override
    {
        const int revents = cable::PollOne(fd_.get(), POLLOUT, deadline.pollTimeout());
        if (revents == 0)
            return {.timedOut = true};
        if (revents > 0) {
            const ssize_t n =
                ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                return {.sent = static_cast<std::size_t>(n)};
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return {};
        }
        gone = true; // EPIPE, ECONNRESET: the simulator let go of the cable
        return {.status = IoError};
    }

    // Nothing waits on our side to be sent, so a reset only empties the receive side.
    Status reset() override { return purge(true, true); }

    Status purge(bool receiveSide, bool) override
    {
        // Transmit side: whatever a write handed over already sits with the device.
        if (receiveSide)
            discardInput();
        return alive() ? Ok : IoError;
    }

private:
    // A caller asking for more than the usual queue must not find the queue full and spin.
    static std::size_t limitFor(std::size_t wanted) { return std::max(QueueLimit, wanted); }

    // Moves what is readable now into the queue, up to limit bytes queued. Notices an
    // end-of-stream or a reset; once the peer has gone the bytes it sent before still come.
    void drain(std::size_t limit)
    {
        std::array<std::uint8_t, ReceiveChunk> chunk;
        while (received.size() < limit) {
            const auto want = std::min(chunk.size(), limit - received.size());
            const ssize_t n = ::recv(fd_.get(), chunk.data(), want, MSG_DONTWAIT);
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
        if (::ioctl(fd_.get(), FIONREAD, &pending) != 0)
            return;
        std::array<std::uint8_t, ReceiveChunk> sink;
        while (pending > 0) {
            const auto want = std::min(sink.size(), static_cast<std::size_t>(pending));
            const ssize_t n = ::recv(fd_.get(), sink.data(), want, MSG_DONTWAIT);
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

    UniqueFd fd_;
};

} // namespace

SimulatorDriver::SimulatorDriver(std::filesystem::path socketPath)
    : path_(std::move(socketPath))
{
}

bool SimulatorDriver::pluggedIn() const
{
    std::error_code error;
    return std::filesystem::is_socket(path_, error);
}

Status SimulatorDriver::countDevices(std::uint32_t& count)
{
    count = pluggedIn() ? 1 : 0;
    return Ok;
}

Status SimulatorDriver::describeDevice(std::uintptr_t index,
                                       std::span<char, DescriptionCapacity> description)
{
    if (index != 0 || !pluggedIn())
        return DeviceNotFound;
    static_assert(sizeof Description <= DescriptionCapacity);
    std::memcpy(description.data(), Description, sizeof Description);
    return Ok;
}

Status SimulatorDriver::openLink(int index, std::unique_ptr<Link>& link)
{
    if (index != 0 || !pluggedIn())
        return DeviceNotFound;
    // D2XX will not open a device twice; the caller keeps using the handle it has.
    if (holdsLiveLink())
        return refuseOpen(DeviceNotOpened, OpenProblem::None,
                          "The simulator is already open in this program.");

    const std::string& path = path_.native();
    const auto address = cable::SocketAddress(path);
    if (!address)
        return refuseOpen(DeviceNotOpened, OpenProblem::Failed,
                          "The simulator's socket path is too long: " + path);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return refuseOpen(InsufficientResources, OpenProblem::Failed,
                          std::string("No socket for the simulator: ") + std::strerror(errno) +
                              ".");
    cable::LimitBuffers(fd.get());

    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR: return DeviceNotFound; // unplugged since we looked
        case ECONNREFUSED:
            return refuseOpen(DeviceNotOpened, OpenProblem::Failed,
                              "The simulator is not running at " + path + ".");
        case EAGAIN:
            // Its backlog is full: others are queueing for the one connection it takes.
            return refuseOpen(DeviceNotOpened, OpenProblem::Busy,
                              "The simulator at " + path + " is busy with another connection.");
        case EACCES:
        case EPERM:
            return refuseOpen(DeviceNotOpened, OpenProblem::NoPermission,
                              "No permission to use the simulator's socket " + path + ".");
        default:
            return refuseOpen(DeviceNotOpened, OpenProblem::Failed,
                              "The simulator at " + path +
                                  " cannot be reached: " + std::strerror(error) + ".");
        }
    }

    // Bytes the simulator sends right away stay queued in the socket for the first read.
    if (cable::WatchPeer(fd.get(), RefusalWindowMs) != cable::PeerState::Connected)
        return refuseOpen(DeviceNotOpened, OpenProblem::Busy,
                          "The simulator at " + path + " is connected to another program.");

    link = std::make_unique<SocketLink>(std::move(fd));
    return Ok;
}

} // namespace ftdi
