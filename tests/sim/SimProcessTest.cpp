// The real virerora-sim, headless, driven like the updater's tests will drive it: commands on
// stdin, raw bytes over its cable from a plain socket client (a Unix socket and a loopback TCP
// port, the two kinds of cable address), and its log read back. Also the headless command set
// itself, run in-process on a simulator.
#include "Bytes.h"
#include "HeadlessConsole.h"
#include "HeadlessSimulator.h"
#include "ImageBuilder.h"
#include "ScratchDirectory.h"
#include "SimulatorLog.h"
#include "SimOptions.h"
#include "Simulator.h"
#include "UniqueFd.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString TcpPrefix = QStringLiteral("tcp:127.0.0.1:");

Bytes Command(std::uint8_t code)
{
    return Join({FrameBytes(0), FrameBytes(code)});
}

bool Exists(const QString& path)
{
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0;
}

// A plain client of the cable at a socket path or at tcp:127.0.0.1:PORT; invalid when refused.
UniqueFd Connect(const QString& address)
{
    const bool tcp = address.startsWith(TcpPrefix);
    UniqueFd fd(::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (tcp) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(static_cast<std::uint16_t>(address.mid(TcpPrefix.size()).toUInt()));
        std::memcpy(&storage, &in, sizeof in);
        length = sizeof in;
    } else {
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        const QByteArray name = address.toLocal8Bit();
        std::memcpy(un.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        std::memcpy(&storage, &un, sizeof un);
        length = sizeof un;
    }
    // A simulator that stopped reading must not hang the test.
    const timeval limit{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        fd.reset();
    return fd;
}

// Whether anything could still reach the cable there: its socket file, or its port.
bool Reachable(const QString& address)
{
    return address.startsWith(TcpPrefix) ? Connect(address).valid() : Exists(address);
}

bool WriteAll(int fd, const Bytes& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until `want` bytes are in, the peer closes, or `timeout` passes.
Bytes ReadFor(int fd, std::size_t want, std::chrono::milliseconds timeout, bool* closed = nullptr)
{
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed != nullptr)
                *closed = true;
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

Bytes Image(bool main)
{
    const ImageBuilder builder =
        main ? ImageBuilder::MainRelease() : ImageBuilder::DisplayRelease();
    Bytes bytes = builder.Build();
    bytes.resize(builder.sendLength);
    return bytes;
}

QString Hex(const Bytes& bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))
                                   .toHex());
}

enum class Kind { UnixPath, Tcp };

// The simulator in a scratch folder of the test's own, at a socket path there or on a port of
// the system's choosing.
class SimProcess : public HeadlessSimulator {
public:
    SimProcess(const QStringList& options, Kind kind = Kind::UnixPath)
    {
        start(QStringLiteral(VIRERORA_SIM_EXECUTABLE), scratch.location(), options,
              kind == Kind::Tcp ? TcpPrefix + QLatin1Char('0') : QString());
    }

    QStringList logLines() const
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until "status" shows `fragment`, for at most `timeout`.
    bool awaitStatus(const QString& fragment, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (command(QStringLiteral("status")).contains(fragment))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    ScratchDirectory scratch;
};

class SimProcessOverCable : public ::testing::TestWithParam<Kind> {};
INSTANTIATE_TEST_SUITE_P(Kinds, SimProcessOverCable, ::testing::Values(Kind::UnixPath, Kind::Tcp),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Tcp ? "tcp" : "unix";
                         });

// Every line is "T RX N HEX", "T TX N HEX" or "T EV text", and N counts the HEX bytes.
void ExpectWellFormedLog(const QStringList& lines)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d+\.\d{3} (?:(RX|TX) (\d+) ([0-9a-f]*)|EV \S.*)$)"));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        if (!match.captured(1).isEmpty()) {
            EXPECT_EQ(match.captured(2).toInt() * 2, match.captured(3).size())
                << line.toStdString();
        }
    }
}

TEST_P(SimProcessOverCable, answersIdentifyAndUnplugLeavesNothingToReach)
{
    SimProcess sim({"--auto", "--model", "5530", "--serial", "77"}, GetParam());
    if (GetParam() == Kind::Tcp) {
        // The port the system gave, for a script to read.
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral(R"(^ready tcp:127\.0\.0\.1:(\d+)$)"))
                .match(sim.ready);
        ASSERT_TRUE(port.hasMatch()) << sim.ready.toStdString();
        EXPECT_GT(port.captured(1).toUInt(), 0u);
    } else {
        ASSERT_EQ(sim.ready,
                  QStringLiteral("ready ") +
                      QString::fromStdString((sim.scratch.location() / "sim.sock").string()));
        ASSERT_TRUE(Exists(sim.socket));
    }

    UniqueFd client = Connect(sim.socket);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(WriteAll(client.get(), Command(9)));
    // 5530 = 0x159a, 77 = 0x004d; the rest are the defaults.
    const Bytes expected = {0x06, 0x56, 0x52, 0xCC, 0x15, 0x9A, 0x00, 0x4D, 0x00, 0x00,
                            0x00, 0x00, 0x8C, 0x00, 0xC8, 0x01, 0x67, 0x00, 0x00, 0x00};
    EXPECT_EQ(ReadFor(client.get(), expected.size(), 3000ms), expected);

    // One connection at a time: a second one is closed at once.
    UniqueFd second = Connect(sim.socket);
    ASSERT_TRUE(second.valid());
    bool secondClosed = false;
    (void)ReadFor(second.get(), 1, 3000ms, &secondClosed);
    EXPECT_TRUE(secondClosed);

    EXPECT_EQ(sim.command("unplug"), "ok unplugged");
    EXPECT_FALSE(Reachable(sim.socket));
    bool closed = false;
    (void)ReadFor(client.get(), 1, 3000ms, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(sim.command("status").contains("cable=unplugged"));

    EXPECT_EQ(sim.command("plug"), "ok plugged");
    UniqueFd again = Connect(sim.socket);
    ASSERT_TRUE(again.valid());
    ASSERT_TRUE(WriteAll(again.get(), Command(9)));
    EXPECT_EQ(ReadFor(again.get(), expected.size(), 3000ms), expected);

    EXPECT_EQ(sim.command("quit"), "ok quit");
    ASSERT_TRUE(sim.process.waitForFinished(3000));
    EXPECT_EQ(sim.process.exitCode(), 0);
    EXPECT_FALSE(Reachable(sim.socket));

    const QStringList lines = sim.logLines();
    ExpectWellFormedLog(lines);
    EXPECT_EQ(simlog::ReadSimLog(sim.log.toStdString()).rx, Join({Command(9), Command(9)}));
    EXPECT_EQ(lines.filter(QStringLiteral(" TX 20 ") + Hex(expected)).size(), 2);
    // Once by command, once on the way out.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral(" EV unplugged$"))).size(), 2);
    // The second plug listens where the first did, the port of the system's choosing included.
    EXPECT_EQ(lines.filter(QStringLiteral(" EV plugged ") + sim.socket).size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" EV stopped")));
}

TEST_P(SimProcessOverCable, completeUpdateFlashesAndReportsTheNewVersions)
{
    // The pauses leave 0.4 s beyond the erase, so a slow machine does not lose bytes to it.
    SimProcess sim({"--auto", "--erase-seconds", "0.1", "--flash-seconds", "0.3"}, GetParam());
    ASSERT_TRUE(sim.ready.startsWith("ready "));
    UniqueFd client = Connect(sim.socket);
    ASSERT_TRUE(client.valid());

    // What the updater writes, with its pauses shortened to fit the short erase.
    Bytes written;
    const auto put = [&](const Bytes& bytes) {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return WriteAll(client.get(), bytes);
    };
    ASSERT_TRUE(put(Command(7)));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(put(Image(true)));
    ASSERT_TRUE(put(Command(8)));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(put(Image(false)));
    ASSERT_TRUE(put(Command(10)));

    ASSERT_TRUE(sim.awaitStatus("state=flashed", 5s)) << sim.command("status").toStdString();
    ASSERT_TRUE(put(Command(9)));
    const Bytes answer = ReadFor(client.get(), 20, 3000ms);
    ASSERT_EQ(answer.size(), 20u);
    // Main 1.51 and display 2.13 from the image headers, now big-endian in the record.
    EXPECT_EQ(Bytes(answer.begin() + 11, answer.begin() + 15), (Bytes{0x00, 0x97, 0x00, 0xD5}));

    EXPECT_EQ(sim.command("quit"), "ok quit");
    ASSERT_TRUE(sim.process.waitForFinished(3000));
    const QStringList lines = sim.logLines();
    ExpectWellFormedLog(lines);
    // The log holds exactly what crossed the cable.
    EXPECT_EQ(simlog::ReadSimLog(sim.log.toStdString()).rx, written);
    EXPECT_EQ(lines.filter("EV main image complete: 47522 bytes, valid").size(), 1);
    EXPECT_EQ(lines.filter("EV display image complete: 23762 bytes, valid").size(), 1);
    EXPECT_EQ(lines.filter("EV flashed: main version 1.51, display version 2.13").size(), 1);
}

// The armed pull cuts even inside one socket read; the log holds only what the device read,
// and the headless command arms the next pull after a plug.
TEST_P(SimProcessOverCable, pullAfterBytesCutsTheCableAtThatByte)
{
    SimProcess sim({"--auto", "--pull-after-bytes", "40"}, GetParam());
    ASSERT_TRUE(sim.ready.startsWith("ready "));
    UniqueFd client = Connect(sim.socket);
    ASSERT_TRUE(client.valid());
    const Bytes first = Join({Command(9), Command(7), Bytes(100, 0xAA)});
    ASSERT_TRUE(WriteAll(client.get(), first));
    bool closed = false;
    EXPECT_EQ(ReadFor(client.get(), 100, 3000ms, &closed).size(), 20u);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(sim.awaitStatus("cable=unplugged", 3s));

    EXPECT_EQ(sim.command("pull-after 16"), "ok pull-after 16");
    EXPECT_EQ(sim.command("plug"), "ok plugged");
    UniqueFd again = Connect(sim.socket);
    ASSERT_TRUE(again.valid());
    ASSERT_TRUE(WriteAll(again.get(), Join({Command(9), Command(9)})));
    closed = false;
    EXPECT_EQ(ReadFor(again.get(), 40, 3000ms, &closed).size(), 20u) << "one answer, then out";
    EXPECT_TRUE(closed);

    EXPECT_EQ(sim.command("quit"), "ok quit");
    ASSERT_TRUE(sim.process.waitForFinished(3000));
    const QStringList lines = sim.logLines();
    ExpectWellFormedLog(lines);
    EXPECT_EQ(simlog::ReadSimLog(sim.log.toStdString()).rx,
              Join({Bytes(first.begin(), first.begin() + 40), Command(9)}));
    EXPECT_EQ(lines
                  .filter(QStringLiteral("EV virerora-sim started, fault none, auto, pull after "
                                         "40 bytes"))
                  .size(),
              1);
    EXPECT_EQ(lines.filter(QStringLiteral("EV cable pulled after 40 bytes read")).size(), 1);
    EXPECT_EQ(lines
                  .filter(QStringLiteral("EV main image incomplete: 0 of 47522 bytes (cable "
                                         "pulled)"))
                  .size(),
              1);
    EXPECT_EQ(lines.filter(QStringLiteral("EV pull armed after 16 bytes")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("EV cable pulled after 16 bytes read")).size(), 1);
}

// Standard input as a pipe delivers it: a command in pieces, several in one write, a blank
// line. Its end stops the simulator as "quit" does, and an unfinished last line is not run.
TEST(SimProcessInput, takesLinesHoweverTheyArriveAndStopsAtTheEndOfInput)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.ready.toStdString();
    sim.process.write("sta");
    ASSERT_TRUE(sim.process.waitForBytesWritten(1000));
    EXPECT_FALSE(sim.process.waitForReadyRead(300)) << "half a line is no command";
    sim.process.write("tus\nunplug\n\nplug\n");
    EXPECT_TRUE(sim.readLine().startsWith("ok state=pc-setup "));
    EXPECT_EQ(sim.readLine(), "ok unplugged");
    EXPECT_EQ(sim.readLine(), "ok plugged");

    sim.process.write("unplug");
    sim.process.closeWriteChannel();
    ASSERT_TRUE(sim.process.waitForFinished(3000));
    EXPECT_EQ(sim.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process.exitCode(), 0);
    EXPECT_EQ(sim.process.readAllStandardOutput(), QByteArray()) << "no reply, so not run";
    EXPECT_FALSE(Reachable(sim.socket));
    const QStringList lines = sim.logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" EV stopped")));
}

TEST(SimOptions, listensOnlyWhereTheCableMayBe)
{
    struct Case {
        const char* socket;
        const char* errorSays; // empty: taken
    };
    const Case cases[] = {
        {"/tmp/elsewhere.sock", ""},
        {"tcp:127.0.0.1:45450", ""},
        {"tcp:127.0.0.1:0", ""},
        {"tcp:0.0.0.0:45450", "--socket: tcp:0.0.0.0:45450: only a loopback address"},
        {"tcp:127.0.0.1:65536", "--socket: tcp:127.0.0.1:65536: the port must be a number"},
        {"tcp:localhost:45450", "--socket: tcp:localhost:45450: the host must be an IPv4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.socket);
        const sim::ParsedOptions parsed =
            sim::ParseOptions({"virerora-sim", "--socket", QString::fromLatin1(c.socket)});
        if (*c.errorSays == '\0') {
            EXPECT_EQ(parsed.error, QString());
            EXPECT_EQ(parsed.options.socketPath, c.socket);
        } else {
            EXPECT_TRUE(parsed.error.startsWith(QLatin1String(c.errorSays)))
                << parsed.error.toStdString();
        }
    }
}

TEST(SimOptions, pullAfterBytesTakesAWholeCountFromOne)
{
    struct Case {
        const char* value;
        std::size_t armed; // 0: refused
    };
    const Case cases[] = {
        {"1", 1}, {"71348", 71348}, {"0", 0}, {"-3", 0}, {"12k", 0}, {"1.5", 0}, {"99999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const sim::ParsedOptions parsed =
            sim::ParseOptions({"virerora-sim", "--pull-after-bytes", QString::fromLatin1(c.value)});
        if (c.armed > 0) {
            EXPECT_EQ(parsed.error, QString());
            EXPECT_EQ(parsed.options.pullAfterBytes, c.armed);
        } else {
            EXPECT_TRUE(parsed.error.startsWith(QLatin1String("--pull-after-bytes wants")))
                << parsed.error.toStdString();
        }
    }
    EXPECT_EQ(sim::ParseOptions({"virerora-sim"}).options.pullAfterBytes, 0u);
}

// --- The headless command set, in-process --------------------------------------------------

struct ConsoleStep {
    const char* command;
    const char* reply; // a regular expression the whole reply must match
};

TEST(SimConsole, repliesOkOrErrorToEveryCommand)
{
    const ScratchDirectory directory;
    sim::SimOptions options;
    options.socketPath = (directory.location() / "console.sock").string();
    sim::Simulator simulator(options);
    ASSERT_EQ(simulator.start(), QString());
    simulator.switchOnInPcSetup();
    sim::HeadlessConsole console(simulator);

    const ConsoleStep steps[] = {
        {"status", R"(ok state=pc-setup display="PC SETUP" cable=plugged link=waiting .*)"},
        {"set model 5530", "ok model 5530"},
        {"set   serial\t77", "ok serial 77"},
        {"set model 65536", "error model wants a whole number from 0 to 65535, not \"65536\""},
        {"set submodel -1", "error submodel wants .*"},
        {"set firmware 1.03", "error firmware wants .*"},
        {"set erase-seconds 0.5", "ok erase-seconds 0.5"},
        {"set flash-seconds soon", "error flash-seconds wants seconds .*"},
        {"set colour red", "error unknown field colour .*"},
        {"set auto on", "ok auto on"},
        {"set auto maybe", "error auto is on or off.*"},
        {"fault stall", "ok fault stall"},
        {"fault fire", "error unknown fault \"fire\""},
        {"pull-after 500", "ok pull-after 500"},
        {"pull-after 0", "ok pull-after 0"},
        {"pull-after soon", "error pull-after wants a byte count, not \"soon\""},
        {"pull-after", "error cannot do \"pull-after\""},
        {"note run 3 begins", "ok noted"},
        {"note", "error cannot do \"note\""},
        {"func", "ok UPDATING"},
        {"status", R"(ok state=updating display="UPDATING" .* fault=stall auto=on model=5530 )"
                   R"(serial=77 submodel=1 firmware=103 main-version=140 display-version=200 )"
                   R"(main-image=none display-image=none)"},
        {"mode", "ok OFF"},
        {"func extra", "error cannot do \"func extra\""},
        {"dance", "error cannot do \"dance\""},
        {"unplug", "ok unplugged"},
        {"status", "ok .* cable=unplugged link=none .*"},
        {"plug", "ok plugged"},
        {"quit", "ok quit"},
    };
    for (const ConsoleStep& step : steps) {
        const QRegularExpression expected(QRegularExpression::anchoredPattern(step.reply));
        const QString reply = console.execute(QString::fromUtf8(step.command));
        EXPECT_TRUE(expected.match(reply).hasMatch())
            << step.command << " -> " << reply.toStdString();
    }
    EXPECT_TRUE(console.quitting());
    EXPECT_EQ(console.execute("   "), QString());
    EXPECT_EQ(simulator.device().timing().eraseSeconds, 0.5);
}

} // namespace
