// The updater's device path without its window, for a QEMU guest whose emulated FTDI chip is
// wired to virerora-sim. It runs the sequences the window runs, through the same functions:
// the start-up probe, the presence monitor's ticks, the identity exchange and verdict, and the
// transfer, and prints what the window would show. The host reads these lines off the guest's
// console.
//
// Options: --watchdog SECONDS (default 120) ends a run that hangs, as the identity capture
// waits without limit while the device stays silent; --await-replug keeps the monitor ticking
// after the wizard until the device has gone and come back.
#include "D2XXUnit.h"
#include "DeviceIdentity.h"
#include "DispUnit.h"
#include "FirmwareImage.h"
#include "IdentityCheck.h"
#include "IoError.h"
#include "MainImage.h"
#include "MessagePump.h"
#include "Presence.h"
#include "Transfer.h"
#include "Version.h"
#include "backends/ForwardingDriver.h"
#include "backends/LibftdiDriver.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const auto Start = std::chrono::steady_clock::now();

// The window's monitor ticks once a second.
constexpr auto TickInterval = 1000ms;
constexpr int ConnectTicks = 30;
constexpr int ReplugTicks = 60;

[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...)
{
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - Start;
    std::printf("[guest %7.3f] ", t.count());
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

void OnWatchdog(int)
{
    static const char text[] = "[guest] watchdog: run did not finish in time\n";
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text, sizeof text - 1);
    std::_Exit(3);
}

// The window's pump dispatches events; here nothing else runs, so waiting is sleeping.
class SleepingPump : public MessagePump {
public:
    void processMessages() override {}
    void waitFor(std::chrono::milliseconds duration) override
    {
        std::this_thread::sleep_for(duration);
    }
};

// The backend under test, timed: each write is printed, and the image writes add up to the
// throughput the guest saw on its side of the link.
class TimedDriver : public ftdi::ForwardingDriver {
public:
    explicit TimedDriver(std::shared_ptr<ftdi::Driver> inner)
        : inner_(std::move(inner))
    {
    }

    [[nodiscard]] std::string name() const override { return inner_->name(); }
    ftdi::Status countDevices(std::uint32_t& count) override { return inner_->countDevices(count); }
    ftdi::Status describeDevice(std::uint32_t index, std::string& description) override
    {
        const ftdi::Status status = inner_->describeDevice(index, description);
        Say("monitor: device %zu, description status %u \"%s\"", std::size_t{index} + 1, status,
            description.c_str());
        return status;
    }
    ftdi::Status open(int index, ftdi::Handle* handle) override
    {
        return inner_->open(index, handle);
    }
    ftdi::Status write(ftdi::Handle handle, const void* buffer, std::uint32_t count,
                       std::uint32_t* written) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        const ftdi::Status status = inner_->write(handle, buffer, count, written);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        Say("write: %u of %u bytes, status %u, %.1f ms", *written, count, status,
            took.count() * 1e3);
        // Command frames are 8 bytes and mostly latency.
        if (count > 8) {
            imageBytes_ += *written;
            imageSeconds_ += took.count();
        }
        return status;
    }
    ftdi::Status read(ftdi::Handle handle, void* buffer, std::uint32_t count,
                      std::uint32_t* read) override
    {
        const ftdi::Status status = inner_->read(handle, buffer, count, read);
        Say("read: %u of %u bytes, status %u", *read, count, status);
        return status;
    }
    [[nodiscard]] ftdi::OpenProblemReport openProblem() const override
    {
        return inner_->openProblem();
    }

    void report() const
    {
        if (imageBytes_ > 0)
            Say("link: image writes moved %llu bytes in %.1f ms, %.0f KiB/s",
                static_cast<unsigned long long>(imageBytes_), imageSeconds_ * 1e3,
                static_cast<double>(imageBytes_) / 1024.0 / imageSeconds_);
    }

private:
    // The inner driver's handles pass through as they are.
    std::optional<Target> target(ftdi::Handle handle) override
    {
        return Target{inner_.get(), handle};
    }

    std::shared_ptr<ftdi::Driver> inner_;
    std::uint64_t imageBytes_ = 0;
    double imageSeconds_ = 0;
};

const char* ProblemName(ftdi::OpenProblem problem)
{
    switch (problem) {
    case ftdi::OpenProblem::None: return "none";
    case ftdi::OpenProblem::NoPermission: return "no permission";
    case ftdi::OpenProblem::Busy: return "busy";
    case ftdi::OpenProblem::Failed: return "failed";
    case ftdi::OpenProblem::NoDriver: return "no driver";
    }
    return "?";
}

// What the window's hint below its buttons would show after this open, printed when it changes.
void ShowOpenProblem(const char* who, ftdi::Status opened, const ftdi::OpenProblemReport& report)
{
    static std::string shown = "none";
    std::string line = ProblemName(report.kind);
    if (!report.detail.empty())
        line += ": " + report.detail;
    if (line == shown)
        return;
    shown = line;
    Say("%s: open status %u, open problem: %s", who, opened, line.c_str());
}

// One tick of the window's presence monitor; returns whether the device counts as connected
// after it.
bool Tick(bool connected)
{
    const PresenceTick tick = MonitorTick(connected);
    if (!connected)
        ShowOpenProblem("monitor", tick.openStatus, tick.problem);
    return tick.connected;
}

// Ticks until the device's presence is `wanted`; false when it did not get there in time.
bool TickUntil(bool& connected, bool wanted, int ticks)
{
    for (int tick = 1; tick <= ticks; ++tick) {
        std::this_thread::sleep_for(TickInterval);
        connected = Tick(connected);
        if (connected == wanted) {
            Say("monitor: %s at tick %d", connected ? "connected" : "device gone", tick);
            return true;
        }
    }
    Say("monitor: still %s after %d ticks", connected ? "connected" : "not connected", ticks);
    return false;
}

void ShowIdentity(const DeviceInfoRecord& record)
{
    Say("identity: model %u serial %u main %s display %s firmware %s", record.Model,
        record.SerialNumber, FormatVersion(record.MainVersion).c_str(),
        record.DisplayVersion == CorruptDisplayVersion
            ? "Corrupt!"
            : FormatVersion(record.DisplayVersion).c_str(),
        DeviceFlashProgramKnown(record.FirmwareVersion)
            ? FormatVersion(record.FirmwareVersion).c_str()
            : "?");
}

int Run(TimedDriver& driver, bool awaitReplug)
{
    D2XXUnit::SetErrorBoxPresenter(
        [](const std::string& text) { Say("error box: %s", text.c_str()); });
    SleepingPump pump;

    const StartupProbe probe = ProbeAtStartup();
    Say("start-up: open status %u", probe.openStatus);
    ShowOpenProblem("start-up", probe.openStatus, probe.problem);

    bool connected = false;
    if (!TickUntil(connected, true, ConnectTicks))
        return 1;

    ReplyBuffer reply{};
    std::uint8_t recordOffset = 0;
    const FirmwareImage main = MainFirmware();
    IdentityExchange exchange;
    try {
        exchange = ExchangeIdentity(pump, reply, recordOffset, main);
    } catch (const IoError& error) {
        Say("identity failed: %s", error.what());
        return 1;
    }
    ShowIdentity(exchange.record);
    Say("verdict: %s", VerdictName(exchange.verdict));

    if (exchange.verdict == IdentityVerdict::Compatible) {
        const TransferResult result =
            SendFirmware(main, DisplayFirmware(), pump,
                         [](std::uint32_t total) { Say("progress: %u bytes written", total); });
        if (result.complete)
            Say("sent: %s", SentBytesText(result.total).c_str());
        else
            Say("transfer failed: %u Bytes", result.total);
        driver.report();
    }

    if (awaitReplug) {
        if (!TickUntil(connected, false, ReplugTicks) || !TickUntil(connected, true, ReplugTicks))
            return 1;
    }
    // Like the window, leaves the close to the driver's end at exit.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned watchdogSeconds = 120;
    bool awaitReplug = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--await-replug") == 0) {
            awaitReplug = true;
        } else if (std::strcmp(argv[i], "--watchdog") == 0 && i + 1 < argc) {
            watchdogSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: %s [--watchdog SECONDS] [--await-replug]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGALRM, OnWatchdog);
    ::alarm(watchdogSeconds);
    const auto driver = std::make_shared<TimedDriver>(std::make_shared<ftdi::LibftdiDriver>());
    D2XXUnit::UseDriver(driver);
    const int rc = Run(*driver, awaitReplug);
    Say("done, exit code %d", rc);
    return rc;
}
