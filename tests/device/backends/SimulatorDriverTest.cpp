// The virtual cable against a peer of the test's own: a server that plays the simulator's end
// with buffers as small as the simulator's, so that what the updater sees when the device
// answers, stalls or goes away can be checked byte for byte and against the clock. Every case
// runs over both kinds of cable address: a Unix socket's path and a loopback TCP port.
#include "backends/SimulatorDriver.h"
#include "CaseName.h"
#include "ListingChecks.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using ftdi::Status;
using test_support::PrintTo;

constexpr int PeerBufferBytes = 4096;

enum class Kind { UnixPath, Tcp };

// The table every suite runs over.
const auto Kinds = ::testing::Values(Kind::UnixPath, Kind::Tcp);

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Tcp ? "tcp" : "unix";
}

Bytes Sequence(std::size_t n, std::uint8_t first = 0)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return bytes;
}

template <class Call> Millis Elapsed(Call&& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<Millis>(Clock::now() - start);
}

ftdi::SimulatorDriver DriverAt(const std::string& address)
{
    return ftdi::SimulatorDriver(
        cable::ParseAddress(address, cable::AddressUse::Connect).address.value());
}

// A directory of its own under /tmp: socket paths must stay short.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = "/tmp/cable-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        dir_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] std::string file(const char* name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Where a peer of either kind sits, in plain POSIX terms.
class Endpoint {
public:
    Endpoint(Kind kind, std::string path)
        : kind_(kind)
        , path_(std::move(path))
    {
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The text the driver takes: the path, or tcp:127.0.0.1:PORT once a port is bound.
    [[nodiscard]] std::string address() const
    {
        return kind_ == Kind::Tcp ? "tcp:127.0.0.1:" + std::to_string(port_) : path_;
    }

    // A bound socket; listening when asked, otherwise the leftover of a simulator that died
    // (a path) or a port nobody listens on (TCP). The first TCP bind takes a free port and
    // later ones take it again.
    UniqueFd bind(bool listening)
    {
        const bool tcp = kind_ == Kind::Tcp;
        UniqueFd fd(::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int rc = 0;
        if (tcp) {
            const int on = 1;
            ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // TCP sizes its window when it connects, from what the listener has then.
            for (const int option : {SO_SNDBUF, SO_RCVBUF})
                ::setsockopt(fd.get(), SOL_SOCKET, option, &PeerBufferBytes,
                             sizeof PeerBufferBytes);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            rc = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
            socklen_t size = sizeof address;
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
            port_ = ntohs(address.sin_port);
        } else {
            const sockaddr_un address = unixAddress();
            rc = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        if (rc != 0)
            ADD_FAILURE() << "bind " << address() << ": " << std::strerror(errno);
        if (listening && ::listen(fd.get(), 4) != 0)
            ADD_FAILURE() << "listen: " << std::strerror(errno);
        return fd;
    }

    // A non-blocking connection under way; false when it failed at once.
    bool startConnect(UniqueFd& fd) const
    {
        const bool tcp = kind_ == Kind::Tcp;
        fd = UniqueFd(
            ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        int rc = 0;
        if (tcp) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } else {
            const sockaddr_un address = unixAddress();
            rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        return rc == 0 || errno == EINPROGRESS;
    }

    void removeFile() const
    {
        if (kind_ == Kind::UnixPath)
            ::unlink(path_.c_str());
    }

private:
    [[nodiscard]] sockaddr_un unixAddress() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    Kind kind_;
    std::string path_;
    std::uint16_t port_ = 0;
};

// The simulator's end: listens and serves one connection with small buffers.
class Peer {
public:
    explicit Peer(Kind kind)
        : endpoint_(kind, scratch_.file("sim.sock"))
    {
        plugIn();
    }

    [[nodiscard]] std::string address() const { return endpoint_.address(); }
    [[nodiscard]] Endpoint& endpoint() { return endpoint_; }

    void plugIn() { listener_ = endpoint_.bind(true); }
    // As the simulator does: drops the connection and stops listening.
    void unplug()
    {
        hangUp();
        listener_.reset();
        endpoint_.removeFile();
    }

    // The next connection waiting, or an invalid UniqueFd when none came in time.
    UniqueFd acceptRaw(int timeoutMs = 2000)
    {
        pollfd entry{listener_.get(), POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) != 1)
            return UniqueFd{};
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        for (const int option : {SO_SNDBUF, SO_RCVBUF})
            ::setsockopt(fd.get(), SOL_SOCKET, option, &PeerBufferBytes, sizeof PeerBufferBytes);
        return fd;
    }
    [[nodiscard]] bool accept()
    {
        connection_ = acceptRaw();
        return connection_.get() >= 0;
    }
    void hangUp() { connection_.reset(); }
    void shutDownReading() { ::shutdown(connection_.get(), SHUT_RD); }

    void send(const Bytes& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(connection_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                ADD_FAILURE() << "peer send: " << std::strerror(errno);
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    // Up to max bytes, returning early only once max have come or the peer closed.
    Bytes receive(std::size_t max, Millis timeout)
    {
        Bytes bytes;
        const auto end = Clock::now() + timeout;
        std::array<std::uint8_t, 4096> chunk;
        while (bytes.size() < max) {
            const auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
            pollfd entry{connection_.get(), POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) != 1)
                break;
            const ssize_t n = ::recv(connection_.get(), chunk.data(),
                                     std::min(chunk.size(), max - bytes.size()), 0);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        }
        return bytes;
    }

private:
    ScratchDir scratch_;
    Endpoint endpoint_;
    UniqueFd listener_;
    UniqueFd connection_;
};

// The driver with one connection to the peer, as the presence monitor leaves it.
class Cable {
public:
    explicit Cable(Kind kind)
        : peer(kind)
    {
    }

    void connect()
    {
        ASSERT_EQ(driver.open(0, &handle), ftdi::Ok) << driver.openProblem().detail;
        ASSERT_TRUE(peer.accept());
    }

    Status queued(std::uint32_t* bytes) { return driver.getQueueStatus(handle, bytes); }

    Status read(std::uint32_t count, Bytes* into)
    {
        Bytes buffer(count);
        std::uint32_t n = 0;
        const Status status = driver.read(handle, buffer.data(), count, &n);
        buffer.resize(n);
        *into = std::move(buffer);
        return status;
    }

    Peer peer;
    ftdi::SimulatorDriver driver = DriverAt(peer.address());
    ftdi::Handle handle{};
};

// A write to a peer that has gone must come back as a status, never as a signal that ends the
// program; with the default disposition such a signal ends the test run.
class SigpipeIsFatal {
public:
    SigpipeIsFatal()
        : previous_(std::signal(SIGPIPE, SIG_DFL))
    {
    }
    ~SigpipeIsFatal() { std::signal(SIGPIPE, previous_); }
    SigpipeIsFatal(const SigpipeIsFatal&) = delete;
    SigpipeIsFatal& operator=(const SigpipeIsFatal&) = delete;

private:
    void (*previous_)(int);
};

// A suite whose cases build their cables themselves, once per kind of address.
class CableKind : public ::testing::TestWithParam<Kind> {};
INSTANTIATE_TEST_SUITE_P(Kinds, CableKind, Kinds, KindName);

// A suite whose cases start with a connected cable, once per kind of address.
class CableTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(cable.connect()); }

    SigpipeIsFatal sigpipe;
    Cable cable{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Kinds, CableTest, Kinds, KindName);

// --- Listing and opening -----------------------------------------------------------------------

TEST(CableListing, shouldListAndOpenByWhatIsAtTheAddress)
{
    enum class AtPath { Listening, Stale, RegularFile, Nothing };
    struct Case {
        const char* name;
        Kind kind;
        AtPath atPath;
        std::uint32_t count;
        Status description;
        Status open;
        ftdi::OpenProblem problem;
        const char* detailSays; // empty: no detail
    };
    const std::vector<Case> cases = {
        {"simulator listening", Kind::UnixPath, AtPath::Listening, 1, ftdi::Ok, ftdi::Ok,
         ftdi::OpenProblem::None, ""},
        {"simulator listening on a port", Kind::Tcp, AtPath::Listening, 1, ftdi::Ok, ftdi::Ok,
         ftdi::OpenProblem::None, ""},
        // Still looks plugged in; whoever owned it has gone, so nobody answers.
        {"socket left by a simulator that died", Kind::UnixPath, AtPath::Stale, 1, ftdi::Ok,
         ftdi::DeviceNotOpened, ftdi::OpenProblem::Failed, "not running"},
        // An unplugged cable: no device, nothing for the user to fix.
        {"a plain file at the path", Kind::UnixPath, AtPath::RegularFile, 0, ftdi::DeviceNotFound,
         ftdi::DeviceNotFound, ftdi::OpenProblem::None, ""},
        {"nothing at the path", Kind::UnixPath, AtPath::Nothing, 0, ftdi::DeviceNotFound,
         ftdi::DeviceNotFound, ftdi::OpenProblem::None, ""},
        // A port has no file to be left behind: bound but not listening is how an unplugged
        // or stopped simulator's port looks.
        {"nobody listens on the port", Kind::Tcp, AtPath::Stale, 0, ftdi::DeviceNotFound,
         ftdi::DeviceNotFound, ftdi::OpenProblem::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        Endpoint endpoint(c.kind, scratch.file("sim.sock"));
        UniqueFd keep;
        if (c.atPath == AtPath::Listening || c.atPath == AtPath::Stale)
            keep = endpoint.bind(c.atPath == AtPath::Listening);
        // A stale path outlives its socket; a port is kept bound, so no one else takes it.
        if (c.atPath == AtPath::Stale && c.kind == Kind::UnixPath)
            keep.reset();
        if (c.atPath == AtPath::RegularFile)
            std::ofstream(scratch.file("sim.sock")) << "not a socket";
        const std::string address = endpoint.address();
        ftdi::SimulatorDriver driver = DriverAt(address);

        std::uint32_t count = 77;
        EXPECT_EQ(driver.countDevices(count), ftdi::Ok);
        EXPECT_EQ(count, c.count);

        std::string description = "stale";
        EXPECT_EQ(driver.describeDevice(0, description), c.description);
        EXPECT_EQ(description, c.description == ftdi::Ok ? "Virerora simulator" : "");
        // There is never a second device.
        EXPECT_EQ(driver.describeDevice(1, description), ftdi::DeviceNotFound);

        const auto bogus = reinterpret_cast<ftdi::Handle>(std::uintptr_t{0xBAD});
        ftdi::Handle handle = bogus;
        EXPECT_EQ(driver.open(0, &handle), c.open);
        if (c.open != ftdi::Ok) {
            EXPECT_EQ(handle, bogus) << "open writes the handle only on success";
        }
        const ftdi::OpenProblemReport report = driver.openProblem();
        EXPECT_EQ(report.kind, c.problem) << report.detail;
        if (*c.detailSays == '\0') {
            EXPECT_EQ(report.detail, "");
        } else {
            EXPECT_NE(report.detail.find(c.detailSays), std::string::npos) << report.detail;
            EXPECT_NE(report.detail.find(address), std::string::npos) << "names the socket";
        }
    }
}

TEST_P(CableKind, shouldRejectWhatTheLayerNeverAsks)
{
    Peer peer(GetParam());
    ftdi::SimulatorDriver driver = DriverAt(peer.address());
    ExpectNothingDescribedPast(driver, 1);

    ftdi::Handle handle{};
    EXPECT_EQ(driver.open(0, nullptr), ftdi::InvalidParameter);
    EXPECT_EQ(driver.open(1, &handle), ftdi::DeviceNotFound);
    EXPECT_EQ(driver.open(-1, &handle), ftdi::DeviceNotFound);
    EXPECT_EQ(handle, ftdi::Handle{});
}

TEST_P(CableTest, aSecondOpenIsRefusedAndTheFirstHandleKeepsWorking)
{
    ftdi::Handle again = cable.handle;
    EXPECT_EQ(cable.driver.open(0, &again), ftdi::DeviceNotOpened);
    EXPECT_EQ(again, cable.handle) << "the caller goes on with the handle it holds";
    // Our own handle holds it: a trace line, but nothing for the window to hint at.
    EXPECT_EQ(cable.driver.openProblem().kind, ftdi::OpenProblem::None);
    EXPECT_NE(cable.driver.openProblem().detail.find("already open in this program"),
              std::string::npos)
        << cable.driver.openProblem().detail;

    cable.peer.send({1, 2, 3});
    Bytes got;
    EXPECT_EQ(cable.read(3, &got), ftdi::Ok);
    EXPECT_EQ(got, (Bytes{1, 2, 3}));
}

TEST_P(CableTest, aClosedHandleIsUnknownToEveryCallAndANewOpenGetsAnother)
{
    const ftdi::Handle old = cable.handle;
    ASSERT_EQ(cable.driver.close(old), ftdi::Ok);

    std::array<std::uint8_t, 16> buffer{};
    for (const ftdi::Handle handle : {old, ftdi::Handle{}}) {
        EXPECT_EQ(cable.driver.close(handle), ftdi::InvalidHandle);
        EXPECT_EQ(cable.driver.resetDevice(handle), ftdi::InvalidHandle);
        EXPECT_EQ(cable.driver.purge(handle, ftdi::PurgeRx), ftdi::InvalidHandle);
        EXPECT_EQ(cable.driver.setTimeouts(handle, 500, 500), ftdi::InvalidHandle);
        std::uint32_t queued = 77;
        EXPECT_EQ(cable.driver.getQueueStatus(handle, &queued), ftdi::InvalidHandle);
        EXPECT_EQ(queued, 77u);
        std::uint32_t written = 77;
        EXPECT_EQ(cable.driver.write(handle, buffer.data(), 8, &written), ftdi::InvalidHandle);
        EXPECT_EQ(written, 0u);
        std::uint32_t read = 77;
        EXPECT_EQ(cable.driver.read(handle, buffer.data(), 16, &read), ftdi::InvalidHandle);
        EXPECT_EQ(read, 0u);
    }

    // The close really let go: the simulator sees its connection end.
    EXPECT_TRUE(cable.peer.receive(1, 2000ms).empty());
    cable.peer.hangUp();

    ASSERT_NO_FATAL_FAILURE(cable.connect());
    EXPECT_NE(cable.handle, old) << "a stale handle must never reach the new connection";
    std::uint32_t written = 0;
    const Bytes frame = Sequence(8);
    EXPECT_EQ(cable.driver.write(cable.handle, frame.data(), 8, &written), ftdi::Ok);
    EXPECT_EQ(cable.peer.receive(8, 2000ms), frame);
}

TEST_P(CableTest, aSimulatorServingAnotherProgramTurnsTheOpenAway)
{
    // The simulator takes one connection; any further one it accepts and closes at once.
    std::thread gate([this] { UniqueFd turnedAway = cable.peer.acceptRaw(); });
    ftdi::SimulatorDriver otherProgram = DriverAt(cable.peer.address());
    ftdi::Handle handle{};
    EXPECT_EQ(otherProgram.open(0, &handle), ftdi::DeviceNotOpened);
    gate.join();
    EXPECT_EQ(handle, ftdi::Handle{});
    EXPECT_EQ(otherProgram.openProblem().kind, ftdi::OpenProblem::Busy);
    EXPECT_NE(otherProgram.openProblem().detail.find("connected to another program"),
              std::string::npos)
        << otherProgram.openProblem().detail;

    std::uint32_t queued = 77;
    EXPECT_EQ(cable.queued(&queued), ftdi::Ok) << "the first connection is untouched";
    EXPECT_EQ(queued, 0u);
}

TEST_P(CableKind, aSimulatorWithAFullBacklogIsBusyAndANewOpenClearsTheProblem)
{
    Peer peer(GetParam());
    // Programs queueing for the one connection the simulator takes, none of them accepted.
    std::vector<UniqueFd> queue;
    for (int i = 0; i < 64; ++i) {
        UniqueFd fd;
        if (!peer.endpoint().startConnect(fd))
            break;
        queue.push_back(std::move(fd));
    }
    // A full Unix backlog refuses at once; TCP drops the request and leaves it waiting.
    if (GetParam() == Kind::UnixPath) {
        ASSERT_LT(queue.size(), 64u) << "the backlog never filled";
    }

    ftdi::SimulatorDriver driver = DriverAt(peer.address());
    ftdi::Handle handle{};
    EXPECT_EQ(driver.open(0, &handle), ftdi::DeviceNotOpened);
    EXPECT_EQ(driver.openProblem().kind, ftdi::OpenProblem::Busy);
    EXPECT_NE(driver.openProblem().detail.find("busy with another connection"), std::string::npos)
        << driver.openProblem().detail;

    // The simulator works through the queue: the next open succeeds and clears the problem.
    queue.clear();
    while (peer.acceptRaw(0).valid()) {
    }
    std::thread gate([&peer] { EXPECT_TRUE(peer.accept()); });
    EXPECT_EQ(driver.open(0, &handle), ftdi::Ok) << driver.openProblem().detail;
    gate.join();
    EXPECT_EQ(driver.openProblem().kind, ftdi::OpenProblem::None);
    EXPECT_EQ(driver.openProblem().detail, "");
}

TEST_P(CableTest, afterAnUnplugTheDeviceIsGoneUntilTheSimulatorComesBack)
{
    cable.peer.unplug();
    std::uint32_t count = 77;
    EXPECT_EQ(cable.driver.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 0u);
    std::uint32_t queued = 0;
    EXPECT_EQ(cable.queued(&queued), ftdi::IoError);
    ftdi::Handle fresh{};
    EXPECT_EQ(cable.driver.open(0, &fresh), ftdi::DeviceNotFound);

    cable.peer.plugIn();
    EXPECT_EQ(cable.driver.countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, 1u);
    // The dead handle, not closed yet, does not hold the simulator.
    ASSERT_EQ(cable.driver.open(0, &fresh), ftdi::Ok) << cable.driver.openProblem().detail;
    ASSERT_TRUE(cable.peer.accept());
    EXPECT_EQ(cable.queued(&queued), ftdi::IoError) << "the old handle stays dead";
    EXPECT_EQ(cable.driver.close(cable.handle), ftdi::Ok);
    EXPECT_EQ(cable.driver.getQueueStatus(fresh, &queued), ftdi::Ok);
}

// --- Reading -----------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    // The peer's sends: bytes after a delay from the start of the read; a negative delay sends
    // them before the read starts.
    std::vector<std::pair<int, std::size_t>> sends;
    std::optional<int> hangUpAfterMs; // negative: before the read
    std::uint32_t count;
    std::uint32_t readTimeoutMs;
    std::size_t expectRead;
    Status expectStatus;
    int minMs;
    int maxMs;
};

class CableRead : public ::testing::TestWithParam<std::tuple<Kind, ReadCase>> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(cable.connect()); }

    SigpipeIsFatal sigpipe;
    Cable cable{std::get<Kind>(GetParam())};
};

TEST_P(CableRead, shouldEndAtTheCountTheTimeOutOrThePeersGoing)
{
    const ReadCase& c = std::get<ReadCase>(GetParam());
    ASSERT_EQ(cable.driver.setTimeouts(cable.handle, c.readTimeoutMs, 1000), ftdi::Ok);

    std::size_t total = 0;
    for (const auto& send : c.sends)
        total += send.second;
    const Bytes stream = Sequence(total, 1);

    std::vector<std::pair<int, Bytes>> pieces;
    std::size_t offset = 0;
    for (const auto& [delay, size] : c.sends) {
        const auto from = stream.begin() + static_cast<std::ptrdiff_t>(offset);
        pieces.emplace_back(delay, Bytes(from, from + static_cast<std::ptrdiff_t>(size)));
        offset += size;
    }
    for (const auto& [delay, bytes] : pieces)
        if (delay < 0)
            cable.peer.send(bytes);
    if (c.hangUpAfterMs && *c.hangUpAfterMs < 0)
        cable.peer.hangUp();

    const auto start = Clock::now();
    std::thread device([&] {
        for (const auto& [delay, bytes] : pieces) {
            if (delay >= 0) {
                std::this_thread::sleep_until(start + Millis(delay));
                cable.peer.send(bytes);
            }
        }
        if (c.hangUpAfterMs && *c.hangUpAfterMs >= 0) {
            std::this_thread::sleep_until(start + Millis(*c.hangUpAfterMs));
            cable.peer.hangUp();
        }
    });
    Bytes got;
    Status status = ftdi::Ok;
    const Millis took = Elapsed([&] { status = cable.read(c.count, &got); });
    device.join();

    EXPECT_EQ(status, c.expectStatus);
    EXPECT_EQ(got.size(), c.expectRead);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin())) << "bytes in order, none lost";
    EXPECT_GE(took.count(), c.minMs);
    EXPECT_LE(took.count(), c.maxMs);

    // Whatever the read did not take waits for the next one.
    if (!c.hangUpAfterMs) {
        std::uint32_t queued = 0;
        ASSERT_EQ(cable.queued(&queued), ftdi::Ok);
        EXPECT_EQ(queued, total - got.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CableRead,
    ::testing::Combine(
        Kinds,
        ::testing::Values(
            ReadCase{"count already queued", {{-1, 20}}, {}, 20, 3000, 20, ftdi::Ok, 0, 1000},
            ReadCase{"more queued than asked", {{-1, 30}}, {}, 20, 3000, 20, ftdi::Ok, 0, 1000},
            ReadCase{"count made up of pieces arriving during the read",
                     {{-1, 5}, {150, 5}, {300, 10}},
                     {},
                     20,
                     3000,
                     20,
                     ftdi::Ok,
                     250,
                     2500},
            ReadCase{"time-out with what arrived", {{-1, 3}}, {}, 10, 300, 3, ftdi::Ok, 280, 2000},
            ReadCase{"time-out with nothing", {}, {}, 10, 300, 0, ftdi::Ok, 280, 2000},
            ReadCase{"bytes after the time-out stay for later",
                     {{-1, 3}, {700, 4}},
                     {},
                     10,
                     300,
                     3,
                     ftdi::Ok,
                     280,
                     650},
            ReadCase{"no time-out set waits for the count",
                     {{-1, 2}, {400, 8}},
                     {},
                     10,
                     0,
                     10,
                     ftdi::Ok,
                     350,
                     3000},
            ReadCase{"peer leaves during a read without time-out",
                     {{-1, 5}},
                     150,
                     10,
                     0,
                     5,
                     ftdi::IoError,
                     100,
                     2000},
            ReadCase{"peer gone before the read, bytes still queued",
                     {{-1, 5}},
                     -1,
                     10,
                     3000,
                     5,
                     ftdi::IoError,
                     0,
                     1000},
            ReadCase{"peer gone, but what arrived covers the count",
                     {{-1, 8}},
                     -1,
                     5,
                     3000,
                     5,
                     ftdi::Ok,
                     0,
                     1000})));

// --- Queue status and purge --------------------------------------------------------------------

TEST_P(CableTest, theQueueCountsWhatArrivedUntilItIsRead)
{
    std::uint32_t queued = 77;
    EXPECT_EQ(cable.queued(&queued), ftdi::Ok);
    EXPECT_EQ(queued, 0u);

    const Bytes stream = Sequence(12, 3);
    cable.peer.send(Bytes(stream.begin(), stream.begin() + 7));
    EXPECT_EQ(cable.queued(&queued), ftdi::Ok);
    EXPECT_EQ(queued, 7u);
    cable.peer.send(Bytes(stream.begin() + 7, stream.end()));
    EXPECT_EQ(cable.queued(&queued), ftdi::Ok);
    EXPECT_EQ(queued, 12u);

    Bytes got;
    ASSERT_EQ(cable.read(4, &got), ftdi::Ok);
    EXPECT_EQ(got, Bytes(stream.begin(), stream.begin() + 4));
    EXPECT_EQ(cable.queued(&queued), ftdi::Ok);
    EXPECT_EQ(queued, 8u);
    ASSERT_EQ(cable.read(8, &got), ftdi::Ok);
    EXPECT_EQ(got, Bytes(stream.begin() + 4, stream.end()));
}

// The layer's only sign of an unplug is a failing queue status, so it must come however the
// peer went and whatever was left unread on either side.
TEST_P(CableKind, everyCallButReadAndCloseFailsOnceThePeerHasGone)
{
    struct Case {
        const char* name;
        std::size_t sentBeforeGoing;
        bool countedBeforeGoing;     // a queue status drew the bytes in while the peer was there
        bool peerLeftOurBytesUnread; // the peer's end closes with data pending: a reset for us
    };
    const std::vector<Case> cases = {
        {"nothing pending", 0, false, false},
        {"bytes still in the socket", 6, false, false},
        {"bytes already counted", 6, true, false},
        {"connection reset", 0, false, true},
        {"connection reset with bytes in the socket", 6, false, true},
    };
    const SigpipeIsFatal sigpipe;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cable cable(GetParam());
        ASSERT_NO_FATAL_FAILURE(cable.connect());
        const Bytes sent = Sequence(c.sentBeforeGoing, 9);
        if (!sent.empty())
            cable.peer.send(sent);
        std::uint32_t queued = 0;
        if (c.countedBeforeGoing) {
            ASSERT_EQ(cable.queued(&queued), ftdi::Ok);
            ASSERT_EQ(queued, sent.size());
        }
        if (c.peerLeftOurBytesUnread) {
            std::uint32_t written = 0;
            ASSERT_EQ(cable.driver.write(cable.handle, Sequence(8).data(), 8, &written), ftdi::Ok);
        }
        cable.peer.hangUp();

        queued = 77;
        EXPECT_EQ(cable.queued(&queued), ftdi::IoError);
        EXPECT_EQ(cable.queued(&queued), ftdi::IoError) << "and it stays failed";
        EXPECT_EQ(queued, 77u);
        std::uint32_t written = 77;
        const Bytes frame = Sequence(8);
        EXPECT_EQ(cable.driver.write(cable.handle, frame.data(), 8, &written), ftdi::IoError);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(cable.driver.setTimeouts(cable.handle, 100, 100), ftdi::IoError);
        EXPECT_EQ(cable.driver.purge(cable.handle, ftdi::PurgeTx), ftdi::IoError);
        // What arrived before the peer went is still handed out, short of the count.
        Bytes got;
        EXPECT_EQ(cable.read(16, &got), ftdi::IoError);
        EXPECT_EQ(got, sent);
        EXPECT_EQ(cable.driver.resetDevice(cable.handle), ftdi::IoError);
        EXPECT_EQ(cable.driver.close(cable.handle), ftdi::Ok);
    }
}

TEST_P(CableKind, shouldDropWhatArrivedOnlyForTheReceiveSide)
{
    struct Case {
        const char* name;
        std::uint32_t mask; // 0: a reset
        bool counted;       // the bytes were drawn into the queue first
        Status status;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"receive side, bytes queued", ftdi::PurgeRx, true, ftdi::Ok, true},
        {"receive side, bytes still in the socket", ftdi::PurgeRx, false, ftdi::Ok, true},
        {"both sides", ftdi::PurgeRx | ftdi::PurgeTx, true, ftdi::Ok, true},
        {"reset, bytes queued", 0, true, ftdi::Ok, true},
        {"reset, bytes still in the socket", 0, false, ftdi::Ok, true},
        {"transmit side only", ftdi::PurgeTx, true, ftdi::Ok, false},
        {"unknown bit", 4, true, ftdi::InvalidParameter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cable cable(GetParam());
        ASSERT_NO_FATAL_FAILURE(cable.connect());
        ASSERT_EQ(cable.driver.setTimeouts(cable.handle, 200, 200), ftdi::Ok);
        const Bytes old = Sequence(40, 50);
        cable.peer.send(old);
        std::uint32_t queued = 0;
        if (c.counted) {
            ASSERT_EQ(cable.queued(&queued), ftdi::Ok);
        }

        const Status status = c.mask == 0 ? cable.driver.resetDevice(cable.handle)
                                          : cable.driver.purge(cable.handle, c.mask);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(cable.queued(&queued), ftdi::Ok);
        EXPECT_EQ(queued, c.dropped ? 0u : old.size());

        // What comes after the purge arrives in full, behind whatever was kept.
        const Bytes fresh = Sequence(5, 200);
        cable.peer.send(fresh);
        Bytes expected = c.dropped ? Bytes{} : old;
        expected.insert(expected.end(), fresh.begin(), fresh.end());
        Bytes got;
        EXPECT_EQ(cable.read(64, &got), ftdi::Ok);
        EXPECT_EQ(got, expected);
    }
}

// --- Writing -----------------------------------------------------------------------------------

TEST_P(CableTest, aDeviceThatReadsTakesAFullPiece)
{
    ASSERT_EQ(cable.driver.setTimeouts(cable.handle, 3000, 5000), ftdi::Ok);
    const Bytes piece = Sequence(32768, 11);
    Bytes arrived;
    std::thread device([&] { arrived = cable.peer.receive(piece.size(), 10s); });
    std::uint32_t written = 0;
    Status status = ftdi::Ok;
    const Millis took =
        Elapsed([&] { status = cable.driver.write(cable.handle, piece.data(), 32768, &written); });
    device.join();
    EXPECT_EQ(status, ftdi::Ok);
    EXPECT_EQ(written, 32768u);
    EXPECT_LT(took.count(), 4000);
    EXPECT_EQ(arrived, piece);
}

// The updater must see a short write when the device stalls, as with the bridge: the cable
// holds a few KiB, not the whole piece.
TEST_P(CableTest, aDeviceThatStopsReadingMakesTheWriteTimeOutShort)
{
    constexpr std::uint32_t WriteTimeoutMs = 400;
    ASSERT_EQ(cable.driver.setTimeouts(cable.handle, 500, WriteTimeoutMs), ftdi::Ok);
    const Bytes piece = Sequence(32768, 5);
    std::uint32_t written = 0;
    Status status = ftdi::IoError;
    const Millis took =
        Elapsed([&] { status = cable.driver.write(cable.handle, piece.data(), 32768, &written); });

    EXPECT_EQ(status, ftdi::Ok) << "a time-out is no failure; the count tells";
    EXPECT_GT(written, 0u) << "the cable holds some bytes in flight";
    EXPECT_LE(written, 16384u) << "the cable holds only a few KiB in flight";
    EXPECT_GE(took.count(), WriteTimeoutMs - 20);
    EXPECT_LE(took.count(), WriteTimeoutMs + 1500);

    // Everything counted as written reaches the device once it reads again, and nothing else.
    const Bytes arrived = cable.peer.receive(piece.size(), 500ms);
    EXPECT_EQ(arrived, Bytes(piece.begin(), piece.begin() + written));

    // The rest goes through to a device that reads.
    Bytes rest;
    std::thread device([&] { rest = cable.peer.receive(piece.size() - written, 10s); });
    std::uint32_t more = 0;
    EXPECT_EQ(cable.driver.setTimeouts(cable.handle, 500, 5000), ftdi::Ok);
    EXPECT_EQ(cable.driver.write(cable.handle, piece.data() + written, 32768 - written, &more),
              ftdi::Ok);
    device.join();
    EXPECT_EQ(more, 32768u - written);
    EXPECT_EQ(rest, Bytes(piece.begin() + written, piece.end()));
}

TEST_P(CableKind, shouldFailWithTheCountSoFarOnceThePeerNoLongerTakesBytes)
{
    enum class Peer { GoneBefore, GoesDuring, StopsTaking };
    struct Case {
        const char* name;
        Peer peer;
    };
    const std::vector<Case> cases = {
        {"gone before the write", Peer::GoneBefore},
        {"gone while the write waits", Peer::GoesDuring},
        // Still connected but refusing input: the send itself fails, which must not signal.
        {"shut its receiving side", Peer::StopsTaking},
    };
    const SigpipeIsFatal sigpipe;
    const Bytes piece = Sequence(32768, 1);
    for (const auto& c : cases) {
        // Over TCP a peer that shut its receiving side still takes bytes; only its closing
        // ends the stream.
        if (c.peer == Peer::StopsTaking && GetParam() == Kind::Tcp)
            continue;
        SCOPED_TRACE(c.name);
        Cable cable(GetParam());
        ASSERT_NO_FATAL_FAILURE(cable.connect());
        // No write time-out: only the peer can end this write.
        ASSERT_EQ(cable.driver.setTimeouts(cable.handle, 0, 0), ftdi::Ok);
        if (c.peer == Peer::GoneBefore)
            cable.peer.hangUp();
        if (c.peer == Peer::StopsTaking)
            cable.peer.shutDownReading();
        std::thread device([&] {
            if (c.peer == Peer::GoesDuring) {
                std::this_thread::sleep_for(200ms);
                cable.peer.hangUp();
            }
        });
        std::uint32_t written = 77;
        Status status = ftdi::Ok;
        const Millis took = Elapsed(
            [&] { status = cable.driver.write(cable.handle, piece.data(), 32768, &written); });
        device.join();
        EXPECT_EQ(status, ftdi::IoError);
        EXPECT_LT(took.count(), 3000);
        if (c.peer == Peer::GoesDuring) {
            EXPECT_GT(written, 0u) << "what went out before is counted";
            EXPECT_LT(written, 32768u);
        } else {
            EXPECT_EQ(written, 0u);
        }
        // Again, now that the driver knows.
        EXPECT_EQ(cable.driver.write(cable.handle, piece.data(), 8, &written), ftdi::IoError);
        EXPECT_EQ(written, 0u);
    }
}

// --- Where the simulator listens ---------------------------------------------------------------

TEST(DefaultSimulatorSocket, shouldPreferTheRuntimeDirectoryOverTmp)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string fallback = "/tmp/virerora-sim-" + std::to_string(::getuid()) + ".sock";
    struct Case {
        std::optional<std::string> runtimeDir;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/run/user/1000", "/run/user/1000/virerora-sim.sock"},
        {std::nullopt, fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        if (c.runtimeDir)
            ::setenv("XDG_RUNTIME_DIR", c.runtimeDir->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(ftdi::DefaultSimulatorSocket(), c.expected)
            << "XDG_RUNTIME_DIR=" << c.runtimeDir.value_or("(unset)");
    }
    if (previous)
        ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
