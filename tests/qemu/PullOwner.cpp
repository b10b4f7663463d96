/*
 * Plays both the window and the person at it on a single thread, with the wizard calling back into
 * the same object. Run presses the button whenever it may and otherwise waits in short steps. The
 * wizard's timer requests merely store due times; runTimers fires them from Run's waits and from
 * the wizard's own. tick and press share the flags that tell a pulled cable from one the owner
 * took out, and Run decides by them whether the next press must wait.
 */
#include "PullOwner.h"

#include "IoError.h"
#include "WizardTestAccess.h"

#include <cstdarg>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Without a press or a change of the link for this long, the owner gives up; the campaign's
// replug comes within 3 s, so only a fault gets this far.
constexpr auto GiveUpAfter = 90s;

const char* OutcomeName(Explanation explanation)
{
    switch (explanation) {
    // The countdown either way; the second tells the owner the cable was already gone.
    case Explanation::UpdateStarts:
    case Explanation::CableLostWhileStarting: return "countdown";
    case Explanation::TransferFailed: return "transfer failed";
    case Explanation::StartNotConfirmed: return "start not confirmed";
    default: return "other";
    }
}

} // namespace

PullOwner::PullOwner(Print print, std::chrono::milliseconds flashWait)
    : print_(print)
    , wizard_(*this, *this)
{
    WizardTestAccess::setFlashWait(wizard_, flashWait);
}

// Text past 511 characters is cut off.
void PullOwner::say(const char* format, ...) const
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print_(line);
}

void PullOwner::processMessages()
{
    runTimers();
}

void PullOwner::waitFor(std::chrono::milliseconds duration)
{
    const Clock::time_point end = now() + duration;
    for (Clock::time_point at = now(); at < end; at = now()) {
        // Sleeps at most 20 ms at a time, so a due timer fires soon even in a long wait: 100 ms
        // gives at least five rounds of runTimers.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - at, 20ms));
        runTimers();
    }
}

void PullOwner::runTimers()
{
    // A timer's handler never dispatches events, so timers do not nest.
    if (inTimer_)
        return;
    inTimer_ = true;
    if (now() >= nextTick_) {
        // Counted from now, so ticks missed during a long block are dropped and not made up in a
        // burst.
        nextTick_ = now() + Wizard::MonitorInterval;
        tick();
    }
    if (flashDue_ && now() >= *flashDue_) {
        // Cleared before the call, so that a timer started again by the handler is kept.
        flashDue_.reset();
        wizard_.FlashTimerFired();
    }
    inTimer_ = false;
}

void PullOwner::tick()
{
    ++ticks_;
    const bool was = wizard_.Connected();
    wizard_.MonitorTick();
    if (wizard_.Connected() == was)
        return;
    say("monitor: %s at tick %d", wizard_.Connected() ? "connected" : "device gone", ticks_);
    if (wizard_.Connected()) {
        // Only a cable that went without the owner counts as come back; this is what lets Run
        // leave after a failed transfer.
        if (pulledAway_)
            cameBack_ = true;
        pulledAway_ = false;
        ownerRemoved_ = false;
    } else if (!ownerRemoved_) {
        pulledAway_ = true;
    }
    lastChange_ = now();
}

void PullOwner::press()
{
    // Taken before the press, which may move the wizard on: the switch reports on the step that
    // was pressed.
    const WizardStep step = wizard_.Step();
    try {
        wizard_.Press();
    } catch (const IoError& error) {
        say("identity failed: %s", error.what());
        return;
    }
    const WizardView view = wizard_.View();
    switch (step) {
    case WizardStep::ConnectCable:
        if (!wizard_.Connected())
            say("owner: connects the cable");
        break;
    case WizardStep::ReadIdentity: {
        const DevicePanel& panel = view.device;
        say("identity: model %s serial %s main %s display %s firmware %s",
            panel.model.value.c_str(), panel.serialNumber.value.c_str(),
            panel.mainVersion.value.c_str(), panel.displayVersion.value.c_str(),
            panel.flashProgram.value.c_str());
        break;
    }
    case WizardStep::Transfer:
        transferFailed_ = wizard_.Step() == WizardStep::Finish;
        say("outcome: %s, %u Bytes, sent \"%s\"", OutcomeName(view.explanation),
            view.explanationBytes, view.sent.c_str());
        break;
    case WizardStep::RemoveCable:
        ownerRemoved_ = true;
        say("owner: removes the cable");
        break;
    default: break;
    }
}

bool PullOwner::Run(const StartupProbe& probe)
{
    wizard_.Start(probe);
    nextTick_ = now() + Wizard::MonitorInterval;
    lastChange_ = now();
    bool waitSaid = false;
    while (!closed_) {
        // After a failed transfer the owner looks at the cable before leaving: FINISH waits
        // until the monitor has seen it go and come back.
        const bool leavesTooEarly =
            transferFailed_ && wizard_.Step() == WizardStep::Finish && !cameBack_;
        // A cable the owner removed leaves pulledAway_ false, so pressing goes on without it.
        if (wizard_.View().buttonEnabled && !pulledAway_ && !leavesTooEarly) {
            press();
            lastChange_ = now();
            waitSaid = false;
            continue;
        }
        if (wizard_.View().buttonEnabled && !waitSaid) {
            say("owner: waits for the cable");
            waitSaid = true;
        }
        waitFor(100ms);
        // Presses and link changes both renew lastChange_, so the limit applies to standing still,
        // not to the whole run.
        if (now() - lastChange_ > GiveUpAfter) {
            say("owner: gave up waiting at step %d", static_cast<int>(wizard_.Step()));
            return false;
        }
    }
    return true;
}
