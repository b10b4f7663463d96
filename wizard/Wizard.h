// The update wizard without its window: the step in hand, the link as the presence monitor
// last saw it, the transfer's outcome and the flash wait. It decides what a press of the
// Start/Next button, a monitor tick, the end of the flash wait and a language button do, runs
// the device and firmware sequences in the design's order, and describes the result in a
// WizardView. The window shows that view and lends the wizard its timers.
#pragma once

#include "DeviceIdentity.h"
#include "ImageDigest.h"
#include "Language.h"
#include "MessagePump.h"
#include "Presence.h"
#include "UpdateEvent.h"
#include "WizardStep.h"
#include "WizardView.h"

#include <chrono>
#include <cstdint>
#include <optional>

struct TransferResult;

// What the wizard needs of its window.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;

    // Shows the view now: a long operation is about to wait, or has progress to show.
    virtual void Show() = 0;
    // Starts the presence monitor's timer to tick every `interval`, or restarts it so its
    // interval begins anew.
    virtual void StartMonitor(std::chrono::milliseconds interval) = 0;
    // Starts the flash wait's timer to fire once after `wait`, replacing any earlier start.
    virtual void StartFlashTimer(std::chrono::milliseconds wait) = 0;
    virtual void StopFlashTimer() = 0;
    // Closes the window, which ends the program once the running handler has returned.
    virtual void Close() = 0;
    // An identity exchange or a transfer has ended, for the record of the run.
    virtual void Record(const UpdateEvent& event) { (void)event; }
};

class Wizard {
public:
    // The device flashes itself for this long after the start command.
    static constexpr std::chrono::milliseconds FlashWait{43000};
    // The presence monitor ticks once a second: one bridge call per tick while connected, two
    // while searching.
    static constexpr std::chrono::milliseconds MonitorInterval{1000};

    // `pump` keeps the window alive while the identity exchange and the transfer wait.
    Wizard(WizardWindow& window, MessagePump& pump);

    void UsePump(MessagePump& pump) { pump_ = &pump; }

    // The window is shown: step 1, English, the New Software panel, and the start-up probe
    // (this one, begun before the window; without one the wizard probes now). Images that fail
    // their check leave nothing to do but FINISH.
    void Start(std::optional<StartupProbe> probe = std::nullopt);
    // The Start/Next button: runs the state the step names. A press while an earlier one still
    // runs (the monitor may enable the button meanwhile) does nothing.
    void Press();
    // One tick of the presence monitor.
    void MonitorTick();
    // The flash wait's timer fired; early, it is re-armed for the rest.
    void FlashTimerFired();
    void ChooseLanguage(Language language);

    [[nodiscard]] WizardView View() const;
    [[nodiscard]] WizardStep Step() const { return step_; }
    [[nodiscard]] Language CurrentLanguage() const { return language_; }
    [[nodiscard]] bool Connected() const { return connected_; }
    [[nodiscard]] bool PressRunning() const { return pressRunning_; }
    // What the last monitor tick found, for a support trace.
    [[nodiscard]] const PresenceTick& LastTick() const { return lastTick_; }

private:
    friend struct WizardTestAccess;

    void RunState();
    void Light(int done, int next);
    void Explain(Explanation explanation);
    void SetCaption(Caption caption);
    void InstructionStep(int done, int next, Explanation explanation,
                         std::optional<Caption> caption, WizardStep then);
    void CableStep(int done, int next, Explanation explanation, bool plugged, WizardStep then);
    void ReadAndJudgeIdentity();
    void ShowDeviceIdentity(const DeviceInfoRecord& record);
    [[nodiscard]] bool ImagesDamaged();
    void ExplainDamage();
    void RunTransfer();
    void FinishTransfer(const TransferResult& result);
    void ExplainTransferFailure();
    void DoubtTheStart();
    void ShowProblem(const ftdi::OpenProblemReport& problem);
    [[nodiscard]] std::chrono::nanoseconds FlashWaitLeft() const;

    WizardWindow& window_;
    MessagePump* pump_;

    WizardStep step_{};
    Language language_{};
    bool connected_ = false;
    bool pressRunning_ = false;
    ReplyBuffer replyData_{};
    std::uint8_t recordOffset_ = 0;
    PresenceTick lastTick_;
    // The last record read and its verdict, which the transfer's event carries.
    struct JudgedDevice {
        DeviceInfoRecord record;
        IdentityVerdict verdict;
    };
    std::optional<JudgedDevice> lastJudged_;

    struct TransferFailure {
        std::uint32_t total;
        bool imagesSent;
    };
    // A failed transfer's text stays, in the language of the moment, until the next text.
    std::optional<TransferFailure> transferFailure_;
    // The device went while the update was starting; this text stays like a failure's, until
    // the next press sets one.
    bool startInDoubt_ = false;
    // Checked once a run, before anything is sent; the damage's text stays like a failure's.
    std::optional<ImageCheck> images_;

    std::chrono::milliseconds flashWait_ = FlashWait;
    std::optional<MessagePump::Clock::time_point> flashWaitEnd_;

    WizardView view_;
};
