// The cable's socket is non-blocking throughout: every wait is a poll() (select() on Windows)
// against the caller's deadline, so reads and writes end on time whatever the simulator does,
// and a peer that has gone is seen from the socket's own hang-up state rather than from a read
// that never comes.
#include "SimulatorDriver.h"

#include "Cable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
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
// On the loopback a connection is made at once; one that takes longer sits in a full backlog.
constexpr int ConnectWaitMs = 500;

// One connection to the simulator. Once the peer has gone, the bytes it sent before still come
// out of the socket.
class SocketLink final : public Link {
public:
    explicit SocketLink(cable::Socket socket)
        : socket_(std::move(socket))
    {
    }

    // Asks the socket, so it holds without reading anything.
    bool alive() override
    {
        if (!gone)
            gone = cable::WatchPeer(socket_.get()) != cable::PeerState::Connected;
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
        const int ready =
            cable::WaitFor(socket_.get(), cable::Direction::Input, deadline.pollTimeout());
        if (ready == 0)
            return {.timedOut = true};
        if (ready < 0)
            gone = true;
        else
            drain(limitFor(wanted));
        return {};
    }

    Step send(std::span<const std::uint8_t> bytes, const Deadline& deadline) override
    {
        const int ready =
            cable::WaitFor(socket_.get(), cable::Direction::Output, deadline.pollTimeout());
        if (ready == 0)
            return {.timedOut = true};
        if (ready > 0) {
            const long n = cable::Send(socket_.get(), bytes.data(), bytes.size());
            if (n > 0)
                return {.sent = static_cast<std::size_t>(n)};
            const int error = cable::LastError();
            if (n < 0 && (cable::WouldBlock(error) || cable::Interrupted(error)))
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
            const long n = cable::Receive(socket_.get(), chunk.data(), want);
            if (n > 0) {
                received.insert(received.end(), chunk.begin(), chunk.begin() + n);
                continue;
            }
            const int error = n < 0 ? cable::LastError() : 0;
            if (n < 0 && cable::Interrupted(error))
                continue;
            if (n < 0 && cable::WouldBlock(error))
                return;
            gone = true; // 0: end of stream; anything else: the connection broke
            return;
        }
    }

    // Drops the queue and what the socket holds now, not what the device sends meanwhile.
    void discardInput()
    {
        received.clear();
        long pending = cable::PendingBytes(socket_.get());
        std::array<std::uint8_t, ReceiveChunk> sink;
        while (pending > 0) {
            const auto want = std::min(sink.size(), static_cast<std::size_t>(pending));
            const long n = cable::Receive(socket_.get(), sink.data(), want);
            if (n > 0) {
                pending -= n;
                continue;
            }
            const int error = n < 0 ? cable::LastError() : 0;
            if (n < 0 && cable::Interrupted(error))
                continue;
            if (n == 0 || !cable::WouldBlock(error))
                gone = true;
            return;
        }
    }

    cable::Socket socket_;
};

} // namespace

SimulatorDriver::SimulatorDriver(cable::Address address)
    : address_(std::move(address))
{
}

bool SimulatorDriver::pluggedIn()
{
    if (!address_.tcp()) {
        std::error_code error;
        return std::filesystem::is_socket(address_.path, error);
    }
    if (holdsLiveLink())
        return true;
    // A port has no file to look at. A trial connection, closed at once, shows whether the
    // simulator listens; one that only waits in its backlog still shows that.
    const cable::ConnectOutcome outcome = cable::Connect(address_, ConnectWaitMs).outcome;
    return outcome == cable::ConnectOutcome::Connected || outcome == cable::ConnectOutcome::Busy;
}

Status SimulatorDriver::countDevices(std::uint32_t& count)
{
    count = pluggedIn() ? 1 : 0;
    return Ok;
}

Status SimulatorDriver::describeInto(std::uint32_t index,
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
    if (index != 0 || (!address_.tcp() && !pluggedIn()))
        return DeviceNotFound;
    // D2XX will not open a device twice; the caller keeps using the handle it has.
    if (holdsLiveLink())
        return refuseOpen(DeviceNotOpened, OpenProblem::None,
                          "The simulator is already open in this program.");

    const std::string where = address_.text();
    cable::Connection connection = cable::Connect(address_, ConnectWaitMs);
    switch (connection.outcome) {
    case cable::ConnectOutcome::Connected: break;
    case cable::ConnectOutcome::NoSocketFile: return DeviceNotFound; // unplugged since we looked
    case cable::ConnectOutcome::NobodyListens:
        // An unplugged simulator closes its port; a socket file left behind means it died.
        if (address_.tcp())
            return DeviceNotFound;
        return refuseOpen(DeviceNotOpened, OpenProblem::Failed,
                          "The simulator is not running at " + where + ".");
    case cable::ConnectOutcome::Busy:
        // Its backlog is full: others are queueing for the one connection it takes.
        return refuseOpen(DeviceNotOpened, OpenProblem::Busy,
                          "The simulator at " + where + " is busy with another connection.");
    case cable::ConnectOutcome::NoPermission:
        return refuseOpen(DeviceNotOpened, OpenProblem::NoPermission,
                          "No permission to use the simulator's socket " + where + ".");
    case cable::ConnectOutcome::NoSocket:
        return refuseOpen(InsufficientResources, OpenProblem::Failed,
                          "No socket for the simulator: " + cable::ErrorText(connection.error) +
                              ".");
    case cable::ConnectOutcome::Failed:
        return refuseOpen(DeviceNotOpened, OpenProblem::Failed,
                          "The simulator at " + where +
                              " cannot be reached: " + cable::ErrorText(connection.error) + ".");
    }

    // Bytes the simulator sends right away stay queued in the socket for the first read.
    if (cable::WatchPeer(connection.socket.get(), RefusalWindowMs) != cable::PeerState::Connected)
        return refuseOpen(DeviceNotOpened, OpenProblem::Busy,
                          "The simulator at " + where + " is connected to another program.");

    link = std::make_unique<SocketLink>(std::move(connection.socket));
    return Ok;
}

} // namespace ftdi
