#include "FlUpdate.h"

#include "DispUnit.h"
#include "ErrorBoxes.h"
#include "FlagGlyphs.h"
#include "MainImage.h"
#include "Presence.h"
#include "QtMessagePump.h"
#include "SoftwarePanel.h"
#include "TextFit.h"
#include "Texts.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>

namespace {

constexpr int UsbHintTop = 607;
constexpr int UsbHintHeight = 34;

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , pump(std::make_unique<QtMessagePump>())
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
    resize(width(), UsbHintTop + UsbHintHeight + 8);
    UsbHint = new QLabel(this);
    UsbHint->setObjectName(QStringLiteral("UsbHint"));
    UsbHint->setGeometry(16, UsbHintTop, 377, UsbHintHeight);
    UsbHint->setWordWrap(true);
    UsbHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UsbHint->hide();
    // Enter, Return and Space reach whichever button has the focus first.
    for (QPushButton* button : {GoBtn, UKBtn, DKBtn, GBtn})
        button->installEventFilter(this);

    for (auto [button, language] :
         {std::pair{UKBtn, Texts::English}, std::pair{DKBtn, Texts::Danish},
          std::pair{GBtn, Texts::German}}) {
        const QString name = Texts::Q(Texts::For(language)->languageName);
        button->setToolTip(name);
        button->setAccessibleName(name);
    }

    // Designer forms cannot hold timers.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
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
    connect(FlashCountdown, &QTimer::timeout, this, guarded(&TForm1::FlashCountdownTick));
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs before the first paint, once per run.
    if (!event->spontaneous() && !shown) {
        shown = true;
        ErrorBoxes::Guard([this] { FormShow(); });
    }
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
    Step = WizardStep::SwitchOnInServiceMode;
    Language = Texts::English;
    ApplyLanguage();

    const SoftwarePanelTexts panel =
        FillSoftwarePanel(MainFirmware(), DisplayFirmware(), SW3->text().toStdString());
    SetCaption(SW1, QString::fromStdString(panel.model));
    SetCaption(SW2, QString::fromStdString(panel.mainVersion));
    SetCaption(SW5, QString::fromStdString(panel.displayVersion));
    SetCaption(SW3, QString::fromStdString(panel.target));
    SetCaption(SW6, QString::fromStdString(panel.mainFirmware));
    SetCaption(SW7, QString::fromStdString(panel.displayFirmware));

    // With the device there, it stays open and the monitor's first tick takes it over.
    const StartupProbe probe = startupProbe.valid() ? startupProbe.get() : ProbeAtStartup();
    if (probe.openStatus != ftdi::Ok) {
        GoBtn->setEnabled(true);
        Step = WizardStep::SwitchOnInServiceMode;
    }
    UpdateUsbHint(probe.problem);
    Timer1->start();
    if (GoBtn->isEnabled())
        GoBtn->setFocus();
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
