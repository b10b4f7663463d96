// The window's side of the update: its controls, and handlers that forward each event to the
// wizard and then show what it describes.
#include "FlUpdate.h"

#include "ErrorBoxes.h"
#include "FlagGlyphs.h"
#include "FormScale.h"
#include "Presence.h"
#include "QtMessagePump.h"
#include "RunRecord.h"
#include "TextFit.h"
#include "Texts.h"

#include <QCloseEvent>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>

namespace {

constexpr int UsbHintTop = 607;

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , pump(std::make_unique<QtMessagePump>())
    , wizard_(*this, *pump)
{
    setupUi(this);

    TextFit::UseDesignedFonts(*this);
    for (QLabel* label :
         {Step1, Step2, Step3, Step4,  Step5,  Step6,  Step7,  Step8,  Lap10,  Lap11, Lap12,
          Lap13, Lap14, Lap15, Label1, Label2, Label3, Label4, Label5, Label6, Label7}) {
        // The designed widths fit the designed font; the font this desktop has may be wider.
        label->setProperty("autoSize", true);
        SetCaption(label, label->text());
    }

    // Between the panels and the Start/Next button, where no designed control sits.
    TransferProgress = new QProgressBar(this);
    TransferProgress->setObjectName(QStringLiteral("TransferProgress"));
    TransferProgress->setGeometry(16, 497, 377, 12);
    TransferProgress->setTextVisible(false);
    TransferProgress->hide();
    // A strip below the bottom row, so the hint covers nothing.
    resize(width(), UsbHintTop + UsbHintHeight + UsbHintBelow);
    UsbHint = new QLabel(this);
    UsbHint->setObjectName(QStringLiteral("UsbHint"));
    UsbHint->setGeometry(16, UsbHintTop, 377, UsbHintHeight);
    UsbHint->setWordWrap(true);
    UsbHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UsbHint->hide();
    // Enter, Return and Space reach whichever button has the focus first.
    for (QPushButton* button : {GoBtn, UKBtn, DKBtn, GBtn})
        button->installEventFilter(this);

    // Each flag's name comes from its language's translation, which the first frame does not
    // need: it is loaded once the window is up.
    QTimer::singleShot(0, this, [this] {
        for (auto [button, language] :
             {std::pair{UKBtn, Language::English}, std::pair{DKBtn, Language::Danish},
              std::pair{GBtn, Language::German}}) {
            const QString name = Texts::Q(Texts::For(language)->languageName);
            button->setToolTip(name);
            button->setAccessibleName(name);
        }
    });

    // Designer forms cannot hold timers.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // A coarse timer may fire the 43-s wait up to 5 % early.
    Timer2->setTimerType(Qt::PreciseTimer);
    FlashCountdown = new QTimer(this);
    FlashCountdown->setObjectName(QStringLiteral("FlashCountdown"));
    FlashCountdown->setInterval(1000);

    const std::pair<QPushButton*, Flag> flags[] = {
        {UKBtn, Flag::UnitedKingdom}, {DKBtn, Flag::Denmark}, {GBtn, Flag::Germany}};
    for (auto [button, flag] : flags) {
        button->setIcon(FlagIcon(flag));
        button->setIconSize(FlagGlyphSize);
    }

    // Every handler runs inside the guard, so an error it raises is shown and the program
    // carries on.
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] {
            ErrorBoxes::Guard([&] { (this->*handler)(); });
        };
    };
    connect(GoBtn, &QPushButton::clicked, this, guarded(&TForm1::GoBtnClick));
    connect(UKBtn, &QPushButton::clicked, this, guarded(&TForm1::UKBtnClick));
    connect(DKBtn, &QPushButton::clicked, this, guarded(&TForm1::DKBtnClick));
    connect(GBtn, &QPushButton::clicked, this, guarded(&TForm1::GBtnClick));
    connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, guarded(&TForm1::Timer2Timer));
    connect(FlashCountdown, &QTimer::timeout, this, guarded(&TForm1::ShowWizard));
}

TForm1::~TForm1()
{
    if (record_)
        ErrorBoxes::SetDeviceErrorWitness({});
}

void TForm1::UseRecord(record::RunRecord* record)
{
    record_ = record;
    // Written before the box is shown: the owner may end the program from it.
    ErrorBoxes::SetDeviceErrorWitness(
        record ? ErrorBoxes::DeviceErrorWitness([this](const QString& text) {
            WriteReport(QStringLiteral("USB error box \"%1\"").arg(text));
            ShowWizard();
        })
               : ErrorBoxes::DeviceErrorWitness{});
}

void TForm1::Record(const UpdateEvent& event)
{
    if (!record_)
        return;
    if (const QString report = record_->Record(event); !report.isEmpty())
        reportShown = report;
}

void TForm1::WriteReport(const QString& why)
{
    if (!record_)
        return;
    if (const QString report = record_->WriteReport(why); !report.isEmpty())
        reportShown = report;
}

void TForm1::ReportNewProblem()
{
    const ftdi::OpenProblem problem = wizard_.View().usbProblem;
    if (problem == problemReported)
        return;
    problemReported = problem;
    if (problem != ftdi::OpenProblem::None)
        WriteReport(QStringLiteral("the USB cable is plugged in but cannot be opened"));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs before the first paint, once per run.
    if (!event->spontaneous() && !shown) {
        shown = true;
        ErrorBoxes::Guard([this] { FormShow(); });
    }
}

bool TForm1::event(QEvent* event)
{
    // The controls laid out at another share of their size: the hint's strip with them, and
    // the texts written again, so that lists that read evenly (the steps) do so again.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() ==
            FormScale::ShareProperty) {
        UsbHintHeight = UsbHint->isHidden()
                            ? UsbHint->height()
                            : qRound(UsbHintDesignedHeight * FormScale::ControlsAt(*this));
        fixedTextsIn.reset();
        if (shown)
            ShowWizard();
    }
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A close that arrives while a handler runs (it keeps the window alive while it waits)
    // takes effect once that handler has returned; the running operation is not cut short.
    if (handlersRunning > 0) {
        closePending = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::FormShow()
{
    if (startupProbe.valid())
        wizard_.Start(startupProbe.get());
    else
        wizard_.Start();
    ReportNewProblem();
    ShowWizard();
    if (GoBtn->isEnabled())
        GoBtn->setFocus();
}

void TForm1::UseMessagePump(std::unique_ptr<MessagePump> newPump)
{
    pump = std::move(newPump);
    wizard_.UsePump(*pump);
}

void TForm1::GoBtnClick()
{
    HandlerScope scope(*this);
    // Shown however the press ends: an unreadable identity answer throws, and its error box
    // comes after.
    struct ShowAfter {
        TForm1& form;
        ~ShowAfter() { form.ShowWizard(); }
    } showAfter{*this};
    // The report of what went wrong before is named until the owner goes on.
    reportShown.clear();
    wizard_.Press();
}

void TForm1::Timer1Timer()
{
    wizard_.MonitorTick();
    ReportNewProblem();
    ShowWizard();
}

void TForm1::Timer2Timer()
{
    wizard_.FlashTimerFired();
    ShowWizard();
}

void TForm1::StartMonitor(std::chrono::milliseconds interval)
{
    Timer1->start(interval);
}

void TForm1::StartFlashTimer(std::chrono::milliseconds wait)
{
    Timer2->start(wait);
}

void TForm1::StopFlashTimer()
{
    Timer2->stop();
}

void TForm1::SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    TextFit::FitLabel(*label);
}

TForm1::HandlerScope::HandlerScope(TForm1& form)
    : form(form)
{
    ++form.handlersRunning;
}

TForm1::HandlerScope::~HandlerScope()
{
    if (--form.handlersRunning == 0 && form.closePending) {
        form.closePending = false;
        // Queued: the handler's caller is still on the stack.
        QTimer::singleShot(0, &form, &QWidget::close);
    }
}
