// The updater without its window, for a QEMU guest whose emulated FTDI chip is wired to
// virerora-sim. The window's own wizard runs here with a console in place of the window: the
// start-up probe, a monitor tick once a second, and a user who presses the Start/Next button
// whenever it is enabled, press by press, until the device flashes itself or the wizard closes
// the window. The guest prints what the window would show; the host reads these lines off the
// guest's console.
//
// Options: --watchdog SECONDS (default 120) ends a run that hangs, as the identity capture
// waits without limit while the device stays silent; --await-replug leaves FINISH unpressed
// until the monitor has seen the device go and come back; --chosen takes the backend the way
// the installed program chooses it (FTDI's library first where libftd2xx.so is found, libftdi1
// behind it) in place of libftdi1 alone; --pull-owner SECONDS plays the owner of the pull
// campaign (PullOwner.h) with a flash wait of that many seconds.
#include "ConsoleUser.h"
#include "Narrator.h"
#include "D2XXUnit.h"
#include "Presence.h"
#include "PullOwner.h"
#include "Trace.h"
#include "backends/D2xxLibraryDriver.h"
#include "backends/ForwardingDriver.h"
#include "backends/LibftdiDriver.h"
#include "backends/SelectDriver.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <algorithm>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Ticks the monitor may take to see the device come first, and later to see it go or come back.
constexpr int ConnectTicks = 30;
constexpr int ReplugTicks = 60;

const Narrator Say("guest");

void OnWatchdog(int)
{
    static const char text[] = "[guest] watchdog: run did not finish in time\n";
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text, sizeof text - 1);
    std::_Exit(3);
}

void Put(const char* text, std::size_t length)
{
    [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text, length);
}

// A crash says where it happened: the faulting address, the instruction, the stack and the
// process's mappings, so that a crash in a library (or in code no longer mapped) can be told
// apart. Only calls that are safe in a signal handler; the signal then ends the process.
void OnCrash(int signal, siginfo_t* info, void* context)
{
    char line[160];
    const auto pc = static_cast<unsigned long long>(
        static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    const int length = std::snprintf(line, sizeof line,
                                     "[guest] crash: signal %d at address %p, instruction %#llx\n",
                                     signal, info->si_addr, pc);
    Put(line, static_cast<std::size_t>(std::max(length, 0)));
    void* frames[32];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 32), STDOUT_FILENO);
    if (const int maps = ::open("/proc/self/maps", O_RDONLY); maps >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(maps, buffer, sizeof buffer)) > 0;)
            Put(buffer, static_cast<std::size_t>(n));
        ::close(maps);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void WatchForCrashes()
{
    // The first backtrace loads what it needs, which a signal handler must not.
    void* frame[1];
    (void)::backtrace(frame, 1);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL})
        ::sigaction(signal, &action, nullptr);
}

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

void Prepare()
{
    D2XXUnit::SetErrorBoxPresenter(
        [](const std::string& text) { Say("error box: %s", text.c_str()); });
    // The wizard's support trace: each state that ran, and the verdict on the device.
    trace::SetSink([](trace::Channel, const std::string& line) { Say("%s", line.c_str()); });
    trace::Enable(trace::Channel::Wizard, true);
    trace::Enable(trace::Channel::Monitor, true);
}

StartupProbe Probe()
{
    const StartupProbe probe = ProbeAtStartup();
    Say("start-up: open status %u", probe.openStatus);
    if (probe.problem.kind != ftdi::OpenProblem::None || !probe.problem.detail.empty())
        Say("start-up: open status %u, open problem: %s", probe.openStatus,
            ProblemText(probe.problem).c_str());
    return probe;
}

int RunPullOwner(TimedDriver& driver, unsigned flashWaitSeconds)
{
    Prepare();
    const StartupProbe probe = Probe();
    PullOwner owner([](const char* line) { Say("%s", line); },
                    std::chrono::seconds(flashWaitSeconds));
    const bool closed = owner.Run(probe);
    driver.report();
    return closed ? 0 : 1;
}

int Run(TimedDriver& driver, bool awaitReplug)
{
    Prepare();
    const StartupProbe probe = Probe();

    SleepingPump pump;
    ConsoleUser user([](const char* line) { Say("%s", line); }, pump);
    user.afterTransfer = [&driver] {
        driver.report();
    };
    ConsoleUser::Options options;
    options.connectTicks = ConnectTicks;
    options.waitTicks = ReplugTicks;
    options.awaitReplug = awaitReplug;
    const ConsoleUser::Outcome outcome = user.Run(probe, options);
    // Like the window, leaves the close to the driver's end at exit.
    return outcome == ConsoleUser::Outcome::Closed || outcome == ConsoleUser::Outcome::Flashing ? 0
                                                                                                : 1;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned watchdogSeconds = 120;
    bool awaitReplug = false;
    bool chosen = false;
    std::optional<unsigned> pullOwnerFlashWait;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--await-replug") == 0) {
            awaitReplug = true;
        } else if (std::strcmp(argv[i], "--chosen") == 0) {
            chosen = true;
        } else if (std::strcmp(argv[i], "--pull-owner") == 0 && i + 1 < argc) {
            pullOwnerFlashWait = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--watchdog") == 0 && i + 1 < argc) {
            watchdogSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--watchdog SECONDS] [--await-replug] [--chosen] "
                         "[--pull-owner SECONDS]\n",
                         argv[0]);
            return 2;
        }
    }
    std::signal(SIGALRM, OnWatchdog);
    WatchForCrashes();
    ::alarm(watchdogSeconds);
    std::shared_ptr<ftdi::Driver> backend;
    if (chosen)
        backend =
            ChooseDriver(ftdi::D2xxLibraryDriver::defaultLibrary(),
                         [](const std::string& line) { Say("USB backend: %s", line.c_str()); });
    else
        backend = std::make_shared<ftdi::LibftdiDriver>();
    Say("USB backend: %s", backend->name().c_str());
    const auto driver = std::make_shared<TimedDriver>(std::move(backend));
    D2XXUnit::UseDriver(driver);
    const int rc =
        pullOwnerFlashWait ? RunPullOwner(*driver, *pullOwnerFlashWait) : Run(*driver, awaitReplug);
    Say("done, exit code %d", rc);
    return rc;
}
