/*
 * Drives a Wizard without a window by taking the window's side of its callbacks. Run starts the
 * wizard, then on each pass presses the button if it may, or else sleeps and passes one monitor
 * tick on. The callbacks do little more than store flags and figures, which Run reads to decide
 * whether to go on, what to print and which outcome to return. Output goes through Say to the
 * print function given at construction.
 */
#include "ConsoleUser.h"

#include "IoError.h"

#include <cstdarg>
#include <cstdio>

namespace {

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

} // namespace

std::string ProblemText(const ftdi::OpenProblemReport& problem)
{
    std::string text = ProblemName(problem.kind);
    // With an empty detail the name stands alone, without a colon.
    if (!problem.detail.empty())
        text += ": " + problem.detail;
    return text;
}

// The wizard is handed this object before the members declared after wizard_ are initialised, so a
// callback that sets one of them during construction would have its value overwritten.
ConsoleUser::ConsoleUser(Print print, MessagePump& pump)
    : print_(print)
    , wizard_(*this, pump)
{
}

void ConsoleUser::Say(const char* format, ...) const
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Text past 511 characters is cut off, and the line still ends in a terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print_(line);
}

void ConsoleUser::Show()
{
    // Repeated calls with an unchanged figure print nothing: 512, 512, 1024 gives two lines.
    const ProgressView progress = wizard_.View().progress;
    if (progress.mode == ProgressView::Mode::Bytes && progress.value > 0 &&
        progress.value != shownProgress) {
        shownProgress = progress.value;
        Say("progress: %d bytes written", progress.value);
    }
}

void ConsoleUser::StartFlashTimer(std::chrono::milliseconds wait)
{
    // No timer runs here; the flag lets Run end with Flashing once there is nothing to press.
    flashTimerRunning = true;
    Say("flash wait: %lld ms", static_cast<long long>(wait.count()));
}

void ConsoleUser::Close()
{
    // Run sees this at its next loop test, after the current press or tick has been dealt with.
    closed = true;
    Say("window closed");
}

void ConsoleUser::Record(const UpdateEvent& event)
{
    if (event.kind == UpdateEvent::Kind::Transfer)
        bytesWritten = event.bytes;
}

bool ConsoleUser::Tick(int ticksWaited)
{
    // Both values must be read before MonitorTick, since the change is found by comparing them
    // with the state after it.
    const bool wasConnected = wizard_.Connected();
    const ftdi::OpenProblem problemBefore = wizard_.View().usbProblem;
    wizard_.MonitorTick();
    // The window's hint below the buttons when more than one adapter is listed.
    if (const std::uint32_t adapters = wizard_.View().adaptersListed; adapters != shownAdapters) {
        // Zero is remembered though not printed, so counts of 2, 0, 2 give the hint twice.
        shownAdapters = adapters;
        if (adapters > 0)
            Say("hint: %u USB serial adapters are plugged in; the updater talks only to the "
                "first",
                adapters);
    }
    // What the hint below the buttons would say, with the detail for whoever helps the user.
    const PresenceTick& tick = wizard_.LastTick();
    if (!wasConnected && wizard_.View().usbProblem != problemBefore)
        Say("monitor: open status %u, open problem: %s", tick.openStatus,
            ProblemText(tick.problem).c_str());
    if (wizard_.Connected() == wasConnected)
        return false;
    Say("monitor: %s at tick %d", wizard_.Connected() ? "connected" : "device gone", ticksWaited);
    return true;
}

bool ConsoleUser::TickUntil(bool connected, int ticks, std::chrono::milliseconds interval)
{
    for (int tick = 1; tick <= ticks; ++tick) {
        std::this_thread::sleep_for(interval);
        // Only a tick that changes the connection can end the wait, so call this while the device
        // is still in the other state.
        if (Tick(tick) && wizard_.Connected() == connected)
            return true;
    }
    Say("monitor: still %s after %d ticks", wizard_.Connected() ? "connected" : "not connected",
        ticks);
    return false;
}

ConsoleUser::Outcome ConsoleUser::Run(const StartupProbe& probe, const Options& options)
{
    wizard_.Start(probe);

    bool everConnected = false;
    bool transferRan = false;
    bool goneAfterTransfer = false;
    bool backAfterTransfer = false;
    int ticksWaited = 0;
    while (!closed) {
        const WizardStep step = wizard_.Step();
        // An empty stopAt equals no step, so the run then goes on.
        if (options.stopAt == step)
            return Outcome::Stopped;
        const bool finishWaits = options.awaitReplug && !backAfterTransfer;
        if (wizard_.View().buttonEnabled && !(step == WizardStep::Finish && finishWaits)) {
            try {
                wizard_.Press();
            } catch (const IoError& error) {
                Say("identity failed: %s", error.what());
                return Outcome::IdentityFailed;
            }
            ticksWaited = 0;
            // The view is taken after the press, while step still names the state that was
            // pressed.
            const WizardView view = wizard_.View();
            if (step == WizardStep::ReadIdentity) {
                const DevicePanel& panel = view.device;
                Say("identity: model %s serial %s main %s display %s firmware %s",
                    panel.model.value.c_str(), panel.serialNumber.value.c_str(),
                    panel.mainVersion.value.c_str(), panel.displayVersion.value.c_str(),
                    panel.flashProgram.value.c_str());
            }
            if (step == WizardStep::Transfer) {
                transferRan = true;
                // Counting down, whatever the text beside it says of the cable.
                if (view.progress.mode == ProgressView::Mode::Countdown)
                    Say("sent: %s", view.sent.c_str());
                else
                    // What went out, for comparison with what the device read; the window
                    // quotes the Sent row's figure, 4 less.
                    Say("transfer failed: %u Bytes", bytesWritten);
                if (afterTransfer)
                    afterTransfer();
            }
            continue;
        }
        // The device flashes itself now; a user walks away.
        if (flashTimerRunning && !options.awaitReplug) {
            Say("the device flashes itself; the user leaves it");
            return Outcome::Flashing;
        }

        std::this_thread::sleep_for(options.tickInterval);
        ++ticksWaited;
        if (Tick(ticksWaited)) {
            everConnected = everConnected || wizard_.Connected();
            goneAfterTransfer = goneAfterTransfer || (transferRan && !wizard_.Connected());
            // Recomputed at each change, unlike the two flags above: gone, back, gone again ends
            // false, and FINISH waits once more.
            backAfterTransfer = goneAfterTransfer && wizard_.Connected();
            ticksWaited = 0;
        }
        // With the defaults, 30 ticks without a change end the run before a tick has first seen
        // the device arrive, and 60 after that. A press or a change restarts the count.
        if (ticksWaited >= (everConnected ? options.waitTicks : options.connectTicks)) {
            Say("monitor: still %s after %d ticks",
                wizard_.Connected() ? "connected" : "not connected", ticksWaited);
            return Outcome::TimedOut;
        }
    }
    return Outcome::Closed;
}
