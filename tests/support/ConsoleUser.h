// A user at a console in place of the window, for the programs that run the updater without
// one (the QEMU guest, the Windows D2XX check): the window's wizard, a monitor tick at an
// interval, and a press of the Start/Next button whenever it is enabled, press by press. What
// the window would show is printed, one line each.
#pragma once

#include "MessagePump.h"
#include "Presence.h"
#include "Trace.h"
#include "Wizard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The window's pump dispatches events; here nothing else runs, so waiting is sleeping.
class SleepingPump : public MessagePump {
public:
    void processMessages() override {}
    void waitFor(std::chrono::milliseconds duration) override
    {
        std::this_thread::sleep_for(duration);
    }
};

// Why an open failed, as the window's hint and its detail would tell it: "busy: /dev/ttyUSB0 …".
[[nodiscard]] std::string ProblemText(const ftdi::OpenProblemReport& problem);

class ConsoleUser : private WizardWindow {
public:
    using Print = void (*)(const char* line);

    struct Options {
        std::chrono::milliseconds tickInterval = Wizard::MonitorInterval;
        // Ticks the device may take to come first, and later to go or come back.
        int connectTicks = 30;
        int waitTicks = 60;
        // FINISH after a transfer stays unpressed until the device has gone and come back.
        bool awaitReplug = false;
        // The state whose press the user leaves undone.
        std::optional<WizardStep> stopAt;
    };

    enum class Outcome {
        Closed,         // the wizard closed the window
        Flashing,       // the transfer is complete and the device flashes itself
        Stopped,        // at the state the options name
        IdentityFailed, // the device's answer could not be read
        TimedOut,       // the monitor did not see the device come or go in time
    };

    ConsoleUser(Print print, MessagePump& pump);

    // From the window's first showing on, with the start-up probe given.
    Outcome Run(const StartupProbe& probe, const Options& options);
    // Monitor ticks until the device is there (or gone); false when it took too many.
    bool TickUntil(bool connected, int ticks, std::chrono::milliseconds interval);

    // Called once the transfer has ended, whichever way.
    std::function<void()> afterTransfer;

private:
    void Show() override;
    void StartMonitor(std::chrono::milliseconds /*interval*/) override {}
    void StartFlashTimer(std::chrono::milliseconds wait) override;
    void StopFlashTimer() override { flashTimerRunning = false; }
    void Close() override;
    void Record(const UpdateEvent& event) override;

    // One tick; true when it changed whether the device is there.
    bool Tick(int ticksWaited);
    VIRERORA_PRINTF_FORMAT(2, 3) void Say(const char* format, ...) const;

    Print print_;
    Wizard wizard_;
    bool flashTimerRunning = false;
    bool closed = false;
    int shownProgress = 0;
    std::uint32_t shownAdapters = 0;
    // The image bytes the last transfer wrote, as the run's record has them.
    std::uint32_t bytesWritten = 0;
};
