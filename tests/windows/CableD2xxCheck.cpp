// The D2XX path on Windows without the window: FTDI's library (here the test's stand-in, which
// reaches virerora-sim over the virtual cable) loaded by the updater's own loader, and the
// sequences the window runs on it: the start-up probe, the presence monitor's ticks, the
// identity exchange and verdict, optionally the transfer, and the monitor noticing the pulled
// cable. It prints what the window would show, one line each; the script around it reads them,
// pulls the cable when asked to, and checks the simulator's log.
//
// Usage: cable-d2xx-check LIBRARY [--update]
#include "D2XXUnit.h"
#include "DeviceIdentity.h"
#include "FirmwareImage.h"
#include "IdentityCheck.h"
#include "IoError.h"
#include "MessagePump.h"
#include "Presence.h"
#include "Transfer.h"
#include "Version.h"
#include "backends/D2xxLibraryDriver.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const auto Start = Clock::now();

// The window's monitor ticks once a second; here faster, as nothing else needs the time.
constexpr auto TickInterval = 100ms;
constexpr int ConnectTicks = 50;
constexpr int UnplugTicks = 300;

[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...)
{
    const std::chrono::duration<double> t = Clock::now() - Start;
    std::printf("[check %7.3f] ", t.count());
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nothing else runs here, so waiting is sleeping.
class SleepingPump : public MessagePump {
public:
    void processMessages() override {}
    void waitFor(std::chrono::milliseconds duration) override
    {
        std::this_thread::sleep_for(duration);
    }
};

// Ticks the monitor until the device's presence is `wanted`; false when it did not get there.
bool TickUntil(bool& connected, bool wanted, int ticks)
{
    const auto start = Clock::now();
    for (int tick = 1; tick <= ticks; ++tick) {
        const PresenceTick result = MonitorTick(connected);
        connected = result.connected;
        if (connected == wanted) {
            Say("monitor: %s at tick %d, after %.0f ms", connected ? "connected" : "device gone",
                tick, MillisecondsSince(start));
            return true;
        }
        std::this_thread::sleep_for(TickInterval);
    }
    Say("monitor: still %s after %d ticks", connected ? "connected" : "not connected", ticks);
    return false;
}

std::uint32_t CountDevices(ftdi::Driver& driver)
{
    std::uint32_t count = 0;
    const ftdi::Status status = driver.countDevices(count);
    Say("listing: status %u, %u device(s)", status, count);
    return count;
}

int Run(ftdi::Driver& driver, bool update)
{
    D2XXUnit::SetErrorBoxPresenter(
        [](const std::string& text) { Say("error box: %s", text.c_str()); });
    SleepingPump pump;

    if (CountDevices(driver) != 1)
        return 1;
    const StartupProbe probe = ProbeAtStartup();
    Say("start-up: open status %u", probe.openStatus);
    // As in the window: the monitor's first tick opens the device anew and sets its time-outs.
    bool connected = false;
    if (!TickUntil(connected, true, ConnectTicks))
        return 1;

    ReplyBuffer reply{};
    std::uint8_t recordOffset = 0;
    const FirmwareImage main = MainFirmware();
    IdentityExchange exchange;
    const auto identityStart = Clock::now();
    try {
        exchange = ExchangeIdentity(pump, reply, recordOffset, main);
    } catch (const IoError& error) {
        Say("identity failed: %s", error.what());
        return 1;
    }
    const DeviceInfoRecord& record = exchange.record;
    Say("identity: model %u serial %u main %s display %s, in %.0f ms", record.Model,
        record.SerialNumber, FormatVersion(record.MainVersion).c_str(),
        FormatVersion(record.DisplayVersion).c_str(), MillisecondsSince(identityStart));
    Say("verdict: %s", VerdictName(exchange.verdict));

    if (update) {
        if (exchange.verdict != IdentityVerdict::Compatible)
            return 1;
        const auto transferStart = Clock::now();
        const TransferResult result = SendFirmware(main, DisplayFirmware(), pump, {});
        Say("transfer: %s, %u image bytes, in %.0f ms", result.complete ? "complete" : "failed",
            result.total, MillisecondsSince(transferStart));
        if (!result.complete)
            return 1;
    }

    // The script pulls the cable on this line.
    Say("waiting for the cable to be pulled");
    if (!TickUntil(connected, false, UnplugTicks))
        return 1;
    // Gone for good: the library lists nothing, and an open finds no device.
    if (CountDevices(driver) != 0)
        return 1;
    const auto reopenStart = Clock::now();
    const ftdi::Status reopened = D2XXUnit::OpenFTDevice();
    Say("open after the pull: status %u, in %.1f ms", reopened, MillisecondsSince(reopenStart));
    return reopened == ftdi::DeviceNotFound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--update") != 0)) {
        std::fprintf(stderr, "usage: %s LIBRARY [--update]\n", argv[0]);
        return 2;
    }
    // The loader the updater uses, with the library's path in place of the system folder's.
    std::shared_ptr<ftdi::Driver> driver = ftdi::D2xxLibraryDriver::load(argv[1]);
    if (!driver) {
        Say("the library at %s did not load or lacks a call", argv[1]);
        return 1;
    }
    Say("loaded %s", argv[1]);
    D2XXUnit::UseDriver(driver);
    const int rc = Run(*driver, argc == 3);
    Say("done, exit code %d", rc);
    return rc;
}
