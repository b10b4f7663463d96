// The updater without its window, for a QEMU guest whose emulated FTDI chip is wired to
// virerora-sim. The window's own wizard runs here with a console in place of the window: the
// start-up probe, a monitor tick once a second, and a user who presses the Start/Next button
// whenever it is enabled, press by press, until the device flashes itself or the wizard closes
// the window. The guest prints what the window would show; the host reads these lines off the
// guest's console.
//
// Options: --watchdog SECONDS (default 120) ends a run that hangs, as the identity capture
// waits without limit while the device stays silent; --await-replug leaves FINISH unpressed
// until the monitor has seen the device go and come back.
#include "D2XXUnit.h"
#include "IoError.h"
#include "MessagePump.h"
#include "Presence.h"
#include "Trace.h"
#include "Wizard.h"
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

// Ticks the monitor may take to see the device come first, and later to see it go or come back.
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

// The window, as lines on the console.
class ConsoleWindow : public WizardWindow {
public:
    void Attach(const Wizard& wizard) { wizard_ = &wizard; }

    void Show() override
    {
        const ProgressView& progress = wizard_->View().progress;
        if (progress.mode == ProgressView::Mode::Bytes && progress.value > 0 &&
            progress.value != shownProgress) {
            shownProgress = progress.value;
            Say("progress: %d bytes written", progress.value);
        }
    }
    // The guest's loop ticks the monitor once a second anyway.
    void StartMonitor() override {}
    void StartFlashTimer(std::chrono::milliseconds wait) override
    {
        flashTimerRunning = true;
        Say("flash wait: %lld ms", static_cast<long long>(wait.count()));
    }
    void StopFlashTimer() override { flashTimerRunning = false; }
    void Close() override
    {
        closed = true;
        Say("window closed");
    }

    bool flashTimerRunning = false;
    bool closed = false;

private:
    const Wizard* wizard_ = nullptr;
    int shownProgress = 0;
};

void ShowIdentity(const DevicePanel& panel)
{
    Say("identity: model %s serial %s main %s display %s firmware %s", panel.model.value.c_str(),
        panel.serialNumber.value.c_str(), panel.mainVersion.value.c_str(),
        panel.displayVersion.value.c_str(), panel.flashProgram.value.c_str());
}

// What the window shows once the transfer has ended.
void ShowTransferOutcome(const WizardView& view)
{
    if (view.explanation == Explanation::UpdateStarts)
        Say("sent: %s", view.sent.c_str());
    else if (view.explanation == Explanation::TransferFailed ||
             view.explanation == Explanation::StartNotConfirmed)
        Say("transfer failed: %u Bytes", view.explanationBytes);
}

int Run(TimedDriver& driver, bool awaitReplug)
{
    D2XXUnit::SetErrorBoxPresenter(
        [](const std::string& text) { Say("error box: %s", text.c_str()); });
    // The wizard's support trace: each state that ran, and the verdict on the device.
    trace::SetSink([](trace::Channel, const std::string& line) { Say("%s", line.c_str()); });
    trace::Enable(trace::Channel::Wizard, true);

    const StartupProbe probe = ProbeAtStartup();
    Say("start-up: open status %u", probe.openStatus);
    ShowOpenProblem("start-up", probe.openStatus, probe.problem);

    SleepingPump pump;
    ConsoleWindow window;
    Wizard wizard(window, pump);
    window.Attach(wizard);
    wizard.Start(probe);

    bool everConnected = false;
    bool transferRan = false;
    bool goneAfterTransfer = false;
    bool backAfterTransfer = false;
    int ticksWaited = 0;
    while (!window.closed) {
        const WizardStep step = wizard.Step();
        const bool finishMayWait = awaitReplug && !backAfterTransfer;
        if (wizard.View().buttonEnabled && !(step == WizardStep::Finish && finishMayWait)) {
            try {
                wizard.Press();
            } catch (const IoError& error) {
                Say("identity failed: %s", error.what());
                return 1;
            }
            ticksWaited = 0;
            if (step == WizardStep::ReadIdentity)
                ShowIdentity(wizard.View().device);
            if (step == WizardStep::Transfer) {
                transferRan = true;
                ShowTransferOutcome(wizard.View());
                driver.report();
            }
            continue;
        }
        // The device flashes itself now; the guest leaves it to it, as a user would walk away.
        if (window.flashTimerRunning && !awaitReplug) {
            Say("the device flashes itself; the guest leaves it");
            break;
        }

        std::this_thread::sleep_for(MonitorInterval);
        const bool wasConnected = wizard.Connected();
        wizard.MonitorTick();
        ++ticksWaited;
        if (!wasConnected)
            ShowOpenProblem("monitor", wizard.LastTick().openStatus, wizard.LastTick().problem);
        if (wizard.Connected() != wasConnected) {
            Say("monitor: %s at tick %d", wizard.Connected() ? "connected" : "device gone",
                ticksWaited);
            everConnected = everConnected || wizard.Connected();
            if (transferRan && !wizard.Connected())
                goneAfterTransfer = true;
            if (goneAfterTransfer && wizard.Connected())
                backAfterTransfer = true;
            ticksWaited = 0;
        }
        if (ticksWaited >= (everConnected ? ReplugTicks : ConnectTicks)) {
            Say("monitor: still %s after %d ticks",
                wizard.Connected() ? "connected" : "not connected", ticksWaited);
            return 1;
        }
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
