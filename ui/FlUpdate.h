// The updater's one window: the eight steps, the explanation, the Start/Next button, the
// device panel, the New Software panel, the language buttons and the two timers, with all the
// state of an update.
#pragma once

#include <QWidget>

#include "DeviceIdentity.h"
#include "FtdiDriver.h"
#include "MessagePump.h"
#include "Texts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;
struct TransferResult;
namespace Ui {
class TForm1;
}
QT_END_NAMESPACE

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, under the names of the window design.
    QGroupBox* OrderBox;
    QPushButton* GoBtn;
    QLabel* Step1;
    QLabel* Step2;
    QLabel* Step3;
    QLabel* Step4;
    QLabel* Step5;
    QLabel* Step6;
    QGroupBox* ExplanationBox;
    QLabel* Comment;
    QLabel* Step7;
    QLabel* Step8;
    QGroupBox* GroupBox3;
    QGroupBox* SoftwareBox;
    QLabel* SW1;
    QLabel* SW2;
    QLabel* SW3;
    QTimer* Timer1;
    QLabel* Lap1;
    QLabel* Lap2;
    QLabel* SW4;
    QLabel* Lap3;
    QLabel* Lap4;
    QLabel* Lap5;
    QTimer* Timer2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Lap6;
    QPushButton* UKBtn;
    QPushButton* DKBtn;
    QPushButton* GBtn;
    QLabel* Label5;
    QLabel* SW5;
    QLabel* Label6;
    QLabel* SW6;
    QLabel* Lap10;
    QLabel* Lap11;
    QLabel* Lap12;
    QLabel* Lap13;
    QLabel* Lap14;
    QLabel* Lap15;
    QLabel* Label7;
    QLabel* SW7;

    // Beside the designed controls: how far the transfer and the device's flashing have come,
    // and why a cable that is plugged in cannot be opened.
    QProgressBar* TransferProgress;
    QTimer* FlashCountdown;
    QLabel* UsbHint;

    // Read by tests; written only by the window's own handlers.
    [[nodiscard]] std::uint8_t language() const { return Language; }
    [[nodiscard]] std::uint8_t step() const { return Step; }
    [[nodiscard]] bool connected() const { return Connected; }
    [[nodiscard]] const ReplyBuffer& replyData() const { return ReplyData; }

    // How the long operations keep the window alive; tests put in one on a virtual clock.
    void UseMessagePump(std::unique_ptr<MessagePump> pump);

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
    void UpdateUsbHint(ftdi::OpenProblem problem);
    void ApplyUsbHintText();
    // Sets a label's text; labels that size themselves to their text follow it.
    void SetCaption(QLabel* label, const QString& text);

    Ui::TForm1* ui;

    std::uint8_t Language = 0;
    std::uint8_t Step = 0;
    std::uint8_t RecordOffset = 0;
    bool Connected = false;
    ReplyBuffer ReplyData{};

    std::unique_ptr<MessagePump> pump;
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
