// The update wizard: each press of the Start/Next button runs one state, lights the next step,
// explains it and does the device work that belongs to it. Timer2 ends the wait while the
// device flashes itself.
#include "FlUpdate.h"

#include "DispUnit.h"
#include "Logging.h"
#include "MainImage.h"
#include "QtMessagePump.h"
#include "TextFit.h"
#include "Transfer.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using Texts::Q;

namespace {

// Why the device was refused; the flash-update program's download page follows its text.
QString RefusalText(const Texts::Language& texts, WizardStep refusal)
{
    switch (refusal) {
    case WizardStep::FirmwareTooOld:
        return Q(texts.firmwareTooOld) + ' ' + Texts::FirmwareDownloadAddress();
    case WizardStep::WrongSubmodel: return Q(texts.wrongSubmodel);
    default: return Q(texts.wrongModel);
    }
}

} // namespace

void TForm1::UseMessagePump(std::unique_ptr<MessagePump> newPump)
{
    pump = std::move(newPump);
}

void TForm1::SetComment(Text text)
{
    if (const Texts::Language* texts = CurrentTexts()) {
        transferFailure.reset();
        SetCaption(Comment, Q(texts->*text));
    }
}

void TForm1::SetComment(const QString& text)
{
    transferFailure.reset();
    SetCaption(Comment, text);
}

void TForm1::SetGoCaption(Text text)
{
    if (const Texts::Language* texts = CurrentTexts()) {
        GoBtn->setText(Q(texts->*text));
        TextFit::FitButton(*GoBtn);
    }
}

void TForm1::GoBtnClick()
{
    // The monitor may enable the button while the identity exchange or the transfer still
    // runs; a second one must never start inside the first.
    if (pressRunning)
        return;
    HandlerScope scope(*this);
    pressRunning = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{pressRunning};
    RunWizardState();
}

void TForm1::LightStep(QLabel* done, QLabel* next)
{
    if (done)
        done->setEnabled(false);
    next->setEnabled(true);
}

void TForm1::InstructionStep(QLabel* done, QLabel* next, Text comment, Text caption,
                             WizardStep then)
{
    LightStep(done, next);
    SetComment(comment);
    if (caption)
        SetGoCaption(caption);
    Step = then;
}

void TForm1::CableStep(QLabel* done, QLabel* next, Text comment, bool plugged, WizardStep then)
{
    LightStep(done, next);
    GoBtn->setEnabled(false);
    SetComment(comment);
    Step = then;
    // The monitor enables the button once it sees the cable come or go; if it already has,
    // the user goes on at once.
    if (Connected == plugged)
        GoBtn->setEnabled(true);
}

void TForm1::RunWizardState()
{
    using L = Texts::Language;
    const WizardStep pressed = Step;
    // Logged on the way out, whichever way the state ends (an unreadable answer throws).
    struct LogStep {
        const WizardStep& pressed;
        const WizardStep& next;
        ~LogStep()
        {
            qCDebug(lcWizard, "state %d ran, next %d", static_cast<int>(pressed),
                    static_cast<int>(next));
        }
    } log{pressed, Step};
    switch (Step) {
    case WizardStep::SwitchOnInServiceMode:
        InstructionStep(nullptr, Step1, &L::switchOnInServiceMode, &L::nextStep,
                        WizardStep::ConnectCable);
        break;
    case WizardStep::ConnectCable:
        CableStep(Step1, Step2, &L::connectCable, true, WizardStep::SelectPcSetup);
        break;
    case WizardStep::SelectPcSetup:
        InstructionStep(Step2, Step3, &L::selectPcSetup, nullptr, WizardStep::ReadIdentity);
        break;
    case WizardStep::ReadIdentity: {
        LightStep(Step3, Step4);
        GoBtn->setEnabled(false);
        SetComment(&L::pressFunc);
        // An unreadable answer ends the press here with its error: Step stays 4 and the
        // button stays off until the cable is pulled and plugged in again.
        ReadDeviceIdentity(*pump, ReplyData, RecordOffset);
        Timer1->stop();
        ShowDeviceIdentity();
        Timer1->start();
        GoBtn->setEnabled(true);
        const IdentityVerdict verdict = JudgeDeviceIdentity();
        qCDebug(lcWizard, "verdict: %s", VerdictName(verdict));
        switch (verdict) {
        case IdentityVerdict::Compatible: Step = WizardStep::LastWarning; break;
        case IdentityVerdict::FirmwareTooOld: Step = WizardStep::FirmwareTooOld; break;
        case IdentityVerdict::WrongSubmodel: Step = WizardStep::WrongSubmodel; break;
        case IdentityVerdict::WrongModel: Step = WizardStep::WrongModel; break;
        }
        break;
    }
    case WizardStep::LastWarning:
        InstructionStep(Step4, Step5, &L::lastWarning, &L::update, WizardStep::Transfer);
        break;
    case WizardStep::Transfer: {
        LightStep(Step5, Step6);
        GoBtn->setEnabled(false);
        SetComment(&L::sending);
        ShowTransferProgress(0);
        FinishTransfer(SendFirmware(MainFirmware(), DisplayFirmware(), *pump,
                                    [this](std::uint32_t total) { ShowTransferProgress(total); }));
        break;
    }
    case WizardStep::RemoveCable:
        CableStep(Step6, Step7, &L::removeCable, false, WizardStep::SwitchOnAndRead);
        break;
    case WizardStep::SwitchOnAndRead:
        InstructionStep(Step7, Step8, &L::switchOnAndRead, &L::finish, WizardStep::Finish);
        break;
    case WizardStep::Finish: close(); break;
    case WizardStep::FirmwareTooOld:
    case WizardStep::WrongSubmodel:
    case WizardStep::WrongModel:
        Step4->setEnabled(false);
        if (const Texts::Language* texts = CurrentTexts())
            SetComment(RefusalText(*texts, Step));
        SetGoCaption(&L::finish);
        Step = WizardStep::Finish;
        break;
    default: break;
    }
}

void TForm1::FinishTransfer(const TransferResult& result)
{
    SetCaption(SW4, QString::fromStdString(SentBytesText(result.total)));
    qCDebug(lcTransfer, "transfer %s: %u image bytes written",
            result.complete ? "complete"
                            : (result.imagesSent ? "without its start command" : "stopped"),
            result.total);
    if (!result.complete) {
        // Nothing may count down towards a flash the device was not told to do: say what
        // happened, and let the user leave.
        transferFailure = TransferFailure{result.total, result.imagesSent};
        ShowTransferFailure();
        HideProgress();
        SetGoCaption(&Texts::Language::finish);
        GoBtn->setEnabled(true);
        Step = WizardStep::Finish;
        return;
    }
    SetComment(&Texts::Language::updateStarts);
    Timer2->setInterval(flashWait);
    Timer2->start();
    flashWaitEnd = pump->now() + flashWait;
    StartFlashCountdown();
    Step = WizardStep::RemoveCable;
    GoBtn->setEnabled(false);
}

void TForm1::ShowTransferFailure()
{
    const Texts::Language* texts = CurrentTexts();
    if (!texts || !transferFailure)
        return;
    const char* text =
        transferFailure->imagesSent ? texts->startNotConfirmed : texts->transferFailed;
    SetCaption(Comment, Q(text).arg(transferFailure->total));
}

std::chrono::nanoseconds TForm1::FlashWaitLeft() const
{
    if (!flashWaitEnd)
        return {};
    return std::max(*flashWaitEnd - pump->now(), MessagePump::Clock::duration::zero());
}

void TForm1::Timer2Timer()
{
    // Qt may fire a timer a little early; the device gets its whole wait, never less.
    if (const auto left = FlashWaitLeft(); left > std::chrono::nanoseconds::zero()) {
        Timer2->start(std::chrono::ceil<std::chrono::milliseconds>(left));
        return;
    }
    flashWaitEnd.reset();
    qCDebug(lcWizard, "flash wait over");
    if (Step == WizardStep::RemoveCable)
        SetGoCaption(&Texts::Language::nextStep);
    GoBtn->setEnabled(true);
    Timer2->stop();
    HideProgress();
}
