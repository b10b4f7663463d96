// The updater's one window: the eight steps, the explanation, the Start/Next button, the
// device panel, the New Software panel, the language buttons and the two timers, with all the
// state of an update.
#pragma once

#include <QWidget>

#include "ui_FlUpdate.h"

#include "DeviceIdentity.h"
#include "FtdiDriver.h"
#include "MessagePump.h"
#include "Presence.h"
#include "Texts.h"
#include "WizardStep.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QKeyEvent;
class QProgressBar;
class QShowEvent;
class QTimer;
QT_END_NAMESPACE
struct TransferResult;

class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The designed controls come from the form (FlUpdate.ui) under their design names:
    //   OrderBox     the eight step lines Step1..Step8, the one lit is the step in hand
    //   ExplanationBox, Comment   what to do now
    //   GoBtn        Start / Next step / UPDATE / FINISH
    //   UKBtn, DKBtn, GBtn        English, Danish, German
    //   GroupBox3    the device: Lap1 link status, Lap2 model, Lap3 serial number,
    //                Lap4 main version, Lap5 display version, Lap6 flash-update program;
    //                Lap10..Lap15 their captions
    //   SoftwareBox  the images carried: SW1 model, SW2 main version, SW5 display version,
    //                SW3 target, SW6 and SW7 the firmware inside each image, SW4 bytes sent;
    //                Label1..Label7 their captions
    // Designer forms cannot hold timers: Timer1 drives the presence monitor, Timer2 ends the
    // wait while the device flashes itself.
    QTimer* Timer1;
    QTimer* Timer2;

    // Beside the designed controls: how far the transfer and the device's flashing have come,
    // and why a cable that is plugged in cannot be opened.
    QProgressBar* TransferProgress;
    QTimer* FlashCountdown;
    QLabel* UsbHint;

    // Read by tests; written only by the window's own handlers.
    [[nodiscard]] std::uint8_t language() const { return Language; }
    [[nodiscard]] WizardStep step() const { return Step; }
    [[nodiscard]] bool connected() const { return Connected; }
    [[nodiscard]] const ReplyBuffer& replyData() const { return ReplyData; }

    // How the long operations keep the window alive; tests put in one on a virtual clock.
    void UseMessagePump(std::unique_ptr<MessagePump> pump);
    // The start-up probe, begun before the window; without one the window probes when shown.
    void UseStartupProbe(std::future<StartupProbe> probe) { startupProbe = std::move(probe); }

public slots:
    void GoBtnClick();
    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void UKBtnClick();
    void GBtnClick();
    void DKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tests set the state a scenario starts from.
    friend struct TForm1TestAccess;

    void ApplyLanguage();
    void ShowDeviceIdentity();
    [[nodiscard]] IdentityVerdict JudgeDeviceIdentity();

    // Language-dependent texts are chosen when they are set; without texts for the current
    // language nothing is set.
    using Text = const char* Texts::Language::*;
    void SetComment(Text text);
    void SetComment(const QString& text);
    void SetGoCaption(Text text);
    [[nodiscard]] const Texts::Language* CurrentTexts() const { return Texts::For(Language); }
    void RunWizardState();
    // Greys the step line just done (if any) and lights the next one.
    void LightStep(QLabel* done, QLabel* next);
    // A step that only explains: its line, its instruction, the button's caption (none keeps
    // the caption), then the state the next press runs.
    void InstructionStep(QLabel* done, QLabel* next, Text comment, Text caption, WizardStep then);
    // A step that waits for the cable to be plugged in (or pulled out), then goes on to `then`.
    void CableStep(QLabel* done, QLabel* next, Text comment, bool plugged, WizardStep then);
    void FinishTransfer(const TransferResult& result);
    // The failure text of the last transfer in the current language; it stays in the
    // explanation box, across language changes, until the window closes.
    void ShowTransferFailure();
    // How much of the wait for the device's flashing is still to come; zero outside it.
    [[nodiscard]] std::chrono::nanoseconds FlashWaitLeft() const;
    // Enter, Return and Space as presses of the Start/Next button, one per physical press;
    // true when the event has been dealt with.
    bool FilterGoKey(QObject* receiver, QKeyEvent* event);

    void ShowTransferProgress(std::uint32_t total);
    void StartFlashCountdown();
    void FlashCountdownTick();
    void HideProgress();
    // Shows why the device cannot be opened, or nothing once it opens or is simply absent.
    void UpdateUsbHint(const ftdi::OpenProblemReport& problem);
    void ApplyUsbHintText();
    // Sets a label's text; labels that size themselves to their text follow it.
    void SetCaption(QLabel* label, const QString& text);

    std::uint8_t Language = 0;
    WizardStep Step{};
    std::uint8_t RecordOffset = 0;
    bool Connected = false;
    ReplyBuffer ReplyData{};

    std::unique_ptr<MessagePump> pump;
    std::future<StartupProbe> startupProbe;
    bool pressRunning = false;

    struct TransferFailure {
        std::uint32_t total;
        bool imagesSent;
    };
    std::optional<TransferFailure> transferFailure;

    // The device flashes itself for this long after the start command; tests shorten it.
    std::chrono::milliseconds flashWait{43000};
    std::optional<MessagePump::Clock::time_point> flashWaitEnd;

    // Keys whose physical release has not come yet: their auto-repeats press nothing.
    std::set<int> heldKeys;
    // When each go key was last released, by the events' own clock: a press right behind it
    // is the platform's auto-repeat, whatever the event says.
    std::map<int, quint64> releasedAt;

    // Marks a handler that keeps the window alive while it waits; a close requested meanwhile
    // is carried out when the last such handler returns.
    class HandlerScope {
    public:
        explicit HandlerScope(TForm1& form);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TForm1& form;
    };

    bool shown = false;
    int handlersRunning = 0;
    bool closePending = false;
    ftdi::OpenProblem usbProblem = ftdi::OpenProblem::None;
    bool focusLeftWithButton = false;
};
