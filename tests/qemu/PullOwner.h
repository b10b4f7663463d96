// The owner of the pull campaign: the window's wizard as an owner works it while somebody else
// pulls the cable at a random moment. Presses whenever the button is enabled, but never while
// the cable is out without having taken it out: then waits for it to come back first. After
// step 4's error waits for the replug and repeats step 4, as the window's failure path wants.
// The monitor ticks once a second, also inside the identity exchange and the transfer, as the
// window's timer does; the flash wait's timer fires as the window's would.
//
// Lines on the console, which the campaign's judge reads:
//   owner: connects the cable | owner: removes the cable | owner: waits for the cable
//   identity failed: WHY | identity: ... | verdict trace | outcome: countdown|transfer failed
//   |start not confirmed, N Bytes, sent "TEXT" | monitor: connected|device gone at tick N
#pragma once

#include "MessagePump.h"
#include "Presence.h"
#include "Trace.h"
#include "Wizard.h"

#include <chrono>
#include <optional>

class PullOwner : private WizardWindow, private MessagePump {
public:
    using Print = void (*)(const char* line);

    // `flashWait` replaces the device's 43 s, which a campaign of many runs cannot afford.
    PullOwner(Print print, std::chrono::milliseconds flashWait);

    // From the window's first showing to its close; false when the owner gave up waiting.
    bool Run(const StartupProbe& probe);

private:
    // WizardWindow
    void Show() override {}
    void StartMonitor(std::chrono::milliseconds interval) override { nextTick_ = now() + interval; }
    void StartFlashTimer(std::chrono::milliseconds wait) override { flashDue_ = now() + wait; }
    void StopFlashTimer() override { flashDue_.reset(); }
    void Close() override { closed_ = true; }

    // MessagePump: the window's timers run inside the wizard's waits.
    void processMessages() override;
    void waitFor(std::chrono::milliseconds duration) override;

    void runTimers();
    void tick();
    void press();
    VIRERORA_PRINTF_FORMAT(2, 3) void say(const char* format, ...) const;

    Print print_;
    Wizard wizard_;
    Clock::time_point nextTick_;
    std::optional<Clock::time_point> flashDue_;
    bool inTimer_ = false;
    bool closed_ = false;
    // The cable went without the owner taking it out; cleared when the monitor sees it back.
    bool pulledAway_ = false;
    bool ownerRemoved_ = false;
    bool cameBack_ = false;
    bool transferFailed_ = false;
    Clock::time_point lastChange_;
    int ticks_ = 0;
};
