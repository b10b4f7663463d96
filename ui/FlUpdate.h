// The updater's one window: the eight steps, the explanation, the Start/Next button, the
// device panel, the New Software panel, the language buttons and the two timers. The update
// itself is the wizard's; the window forwards its events to it and shows what it describes.
#pragma once

#include <QWidget>

#include "ui_FlUpdate.h"

#include "Language.h"
#include "MessagePump.h"
#include "Presence.h"
#include "Texts.h"
#include "Wizard.h"

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace record {
class RunRecord;
}

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QKeyEvent;
class QProgressBar;
class QShowEvent;
class QTimer;
QT_END_NAMESPACE

// The designed controls come from the form (FlUpdate.ui) under their design names; the README's
// "Names" section says what each shows. Designer forms cannot hold timers: Timer1 drives the
// presence monitor, Timer2 ends the wait while the device flashes itself.
class TForm1 : public QWidget, private Ui_TForm1, private WizardWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Read by tests and the bench; written only by the wizard.
    [[nodiscard]] Language language() const { return wizard_.CurrentLanguage(); }
    [[nodiscard]] WizardStep step() const { return wizard_.Step(); }
    [[nodiscard]] bool connected() const { return wizard_.Connected(); }

    // How the long operations keep the window alive; tests put in one on a virtual clock.
    void UseMessagePump(std::unique_ptr<MessagePump> pump);
    // The start-up probe, begun before the window; without one the window probes when shown.
    void UseStartupProbe(std::future<StartupProbe> probe) { startupProbe = std::move(probe); }
    // The run's record: the history, and a report when something goes wrong, whose file the
    // window then names. Without one (the tests) nothing is kept.
    void UseRecord(record::RunRecord* record);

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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct TForm1TestAccess;

    // What the wizard asks of the window.
    void Show() override { ShowWizard(); }
    void StartMonitor(std::chrono::milliseconds interval) override;
    void StartFlashTimer(std::chrono::milliseconds wait) override;
    void StopFlashTimer() override;
    void Close() override { close(); }
    void Record(const UpdateEvent& event) override;

    // A report for what just went wrong, named in the window until the next press.
    void WriteReport(const QString& why);
    // A hint newly shown for a cable that cannot be opened gets a report.
    void ReportNewProblem();

    // Shows the wizard's view: every widget the update changes is written here and nowhere
    // else, the Start/Next button's caption and enabled state included.
    void ShowWizard();
    // The fixed texts (group titles, step lines, captions) in a language.
    void ApplyLanguage(const Texts::Table& texts);
    void ChooseLanguage(Language language);
    void ShowDevicePanel(const DevicePanel& panel, const Texts::Table* texts);
    void ShowProgress(const ProgressView& progress);
    void ShowUsbHint(const WizardView& view, const Texts::Table* texts);
    // The hint's strip and the window: as designed without a hint or with a short one, taller
    // for a long one.
    void FitUsbHint();
    // Enter, Return and Space as presses of the Start/Next button, one per physical press;
    // true when the event has been dealt with.
    bool FilterGoKey(QObject* receiver, QKeyEvent* event);
    // Sets a label's text; labels that size themselves to their text follow it.
    void SetCaption(QLabel* label, const QString& text);
    // SetCaption, unless the label shows that text already.
    void ShowText(QLabel* label, const QString& text);

    QTimer* Timer1;
    QTimer* Timer2;
    // Beside the designed controls: how far the transfer and the device's flashing have come,
    // and why a cable that is plugged in cannot be opened or may not be the Virerora's.
    QProgressBar* TransferProgress;
    QTimer* FlashCountdown;
    QLabel* UsbHint;
    // Two lines of the designed font, and the margin below them; the lines' height follows the
    // share the controls are laid out at (FormScale).
    static constexpr int UsbHintDesignedHeight = 34;
    static constexpr int UsbHintBelow = 8;
    int UsbHintHeight = UsbHintDesignedHeight;

    std::unique_ptr<MessagePump> pump;
    Wizard wizard_;
    record::RunRecord* record_ = nullptr;
    // The report the window names, or empty.
    QString reportShown;
    ftdi::OpenProblem problemReported = ftdi::OpenProblem::None;
    std::future<StartupProbe> startupProbe;
    // The language the fixed texts were last written in.
    std::optional<Language> fixedTextsIn;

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
    bool focusLeftWithButton = false;
};
