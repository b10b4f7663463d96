#include "Wizard.h"

#include "DispUnit.h"
#include "MainImage.h"
#include "Trace.h"
#include "SendFirmware.h"
#include "Version.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every image byte the transfer sends.
constexpr int TransferBytes = static_cast<int>(MainSendLength + DisplaySendLength);

// Green where the image is newer than the device's part, red where it is older; equal
// versions keep their tint.
void CompareVersions(std::uint16_t image, std::uint16_t device, DeviceLine& line)
{
    if (image != device)
        line.tint = image > device ? Tint::Green : Tint::Red;
}

// Each listed device by index, as the connect's trace line ends: its description, or why the
// listing gave none.
std::string ListingText(const std::vector<ListedDevice>& listed)
{
    std::string text;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        text += std::to_string(i) + ' ';
        if (listed[i].status == ftdi::Ok)
            text += '"' + listed[i].description + '"';
        else
            text += "(unreadable, status " + std::to_string(listed[i].status) + ')';
    }
    return text;
}

const char* DamagedImages(const ImageCheck& check)
{
    if (!check.mainIntact && !check.displayIntact)
        return "the main and display images are";
    return check.mainIntact ? "the display image is" : "the main image is";
}

} // namespace

Wizard::Wizard(WizardWindow& window, MessagePump& pump)
    : window_(window)
    , pump_(&pump)
{
}

void Wizard::Start(std::optional<StartupProbe> probe)
{
    step_ = WizardStep::SwitchOnInServiceMode;
    // Before the first text, which damaged images replace.
    const bool damaged = ImagesDamaged();
    ChooseLanguage(Language::English);
    view_.software = FillSoftwarePanel(CarriedMainImage(), CarriedDisplayImage());

    // With the device there, it stays open and the monitor's first tick takes it over.
    if (!probe)
        probe = ProbeAtStartup();
    if (probe->openStatus != ftdi::Ok)
        view_.buttonEnabled = true;
    ShowProblem(probe->problem);
    if (damaged) {
        VIRERORA_TRACE(Wizard,
                       "%s damaged (the bytes to send differ from the build's digest); "
                       "nothing will be sent",
                       DamagedImages(*images_));
        ExplainDamage();
    }
    window_.StartMonitor(MonitorInterval);
}

void Wizard::ChooseLanguage(Language language)
{
    language_ = language;
    if (!HasTexts(language))
        return;
    view_.language = language;
    view_.titleSaysFound = connected_;
    view_.device.statusSaysFound = connected_;
    // Damaged images and a failed transfer's text are the wizard's last word and stay, in the
    // new language, as does the doubt about a start the device may not have had; every other
    // instruction gives way to the introduction until the next press sets one.
    if (images_ && !images_->Intact())
        view_.explanation = Explanation::ProgramDamaged;
    else if (transferFailure_)
        ExplainTransferFailure();
    else if (startInDoubt_)
        view_.explanation = Explanation::CableLostWhileStarting;
    else
        view_.explanation = Explanation::Intro;
}

void Wizard::Press()
{
    // The monitor may enable the button while the identity exchange or the transfer still
    // runs; a second one must never start inside the first.
    if (pressRunning_)
        return;
    pressRunning_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{pressRunning_};
    RunState();
}

void Wizard::Light(int done, int next)
{
    if (done > 0)
        view_.stepLit[static_cast<std::size_t>(done - 1)] = false;
    if (next > 0)
        view_.stepLit[static_cast<std::size_t>(next - 1)] = true;
}

void Wizard::Explain(Explanation explanation)
{
    if (!HasTexts(language_))
        return;
    transferFailure_.reset();
    startInDoubt_ = false;
    view_.explanation = explanation;
    view_.explanationBytes = 0;
}

void Wizard::SetCaption(Caption caption)
{
    if (!HasTexts(language_))
        return;
    view_.caption = caption;
    view_.captionLanguage = language_;
}

void Wizard::InstructionStep(int done, int next, Explanation explanation,
                             std::optional<Caption> caption, WizardStep then)
{
    Light(done, next);
    Explain(explanation);
    if (caption)
        SetCaption(*caption);
    step_ = then;
}

void Wizard::CableStep(int done, int next, Explanation explanation, bool plugged, WizardStep then)
{
    Light(done, next);
    Explain(explanation);
    step_ = then;
    // The monitor enables the button once it sees the cable come or go; if it already has,
    // the user goes on at once.
    view_.buttonEnabled = connected_ == plugged;
}

void Wizard::RunState()
{
    const WizardStep pressed = step_;
    // Traced on the way out, whichever way the state ends (an unreadable answer throws).
    struct TraceState {
        const WizardStep& pressed;
        const WizardStep& next;
        ~TraceState()
        {
            VIRERORA_TRACE(Wizard, "state %d ran, next %d", static_cast<int>(pressed),
                           static_cast<int>(next));
        }
    } trace{pressed, step_};
    using S = WizardStep;
    using E = Explanation;
    switch (step_) {
    case S::SwitchOnInServiceMode:
        InstructionStep(0, 1, E::SwitchOnInServiceMode, Caption::NextStep, S::ConnectCable);
        break;
    case S::ConnectCable: CableStep(1, 2, E::ConnectCable, true, S::SelectPcSetup); break;
    case S::SelectPcSetup:
        InstructionStep(2, 3, E::SelectPcSetup, std::nullopt, S::ReadIdentity);
        break;
    case S::ReadIdentity: ReadAndJudgeIdentity(); break;
    case S::LastWarning: InstructionStep(4, 5, E::LastWarning, Caption::Update, S::Transfer); break;
    case S::Transfer: RunTransfer(); break;
    case S::RemoveCable: CableStep(6, 7, E::RemoveCable, false, S::SwitchOnAndRead); break;
    case S::SwitchOnAndRead:
        InstructionStep(7, 8, E::SwitchOnAndRead, Caption::Finish, S::Finish);
        break;
    case S::Finish: window_.Close(); break;
    case S::FirmwareTooOld:
    case S::WrongSubmodel:
    case S::WrongModel: {
        const E reason = step_ == S::FirmwareTooOld  ? E::FirmwareTooOld
                         : step_ == S::WrongSubmodel ? E::WrongSubmodel
                                                     : E::WrongModel;
        InstructionStep(4, 0, reason, Caption::Finish, S::Finish);
        break;
    }
    default: break;
    }
}

void Wizard::ReadAndJudgeIdentity()
{
    Light(3, 4);
    view_.buttonEnabled = false;
    Explain(Explanation::PressFunc);
    window_.Show();
    // An unreadable answer ends the press here with its error: the step stays and the button
    // stays off until the cable is pulled and plugged in again.
    try {
        ReadDeviceIdentity(*pump_, replyData_, recordOffset_);
    } catch (...) {
        UpdateEvent unreadable;
        unreadable.outcome = UpdateOutcome::AnswerUnreadable;
        window_.Record(unreadable);
        throw;
    }
    const DeviceInfoRecord record = DecodeDeviceInfo(replyData_, recordOffset_);
    ShowDeviceIdentity(record);
    window_.StartMonitor(MonitorInterval);
    view_.buttonEnabled = true;

    const IdentityVerdict verdict = JudgeDeviceIdentity(record, RequirementsOf(CarriedMainImage()));
    lastJudged_ = JudgedDevice{record, verdict};
    VIRERORA_TRACE(Wizard, "verdict: %s", VerdictName(verdict));
    UpdateEvent exchanged;
    exchanged.outcome =
        verdict == IdentityVerdict::Compatible ? UpdateOutcome::Accepted : UpdateOutcome::Refused;
    exchanged.device = record;
    exchanged.verdict = verdict;
    window_.Record(exchanged);
    DevicePanel& panel = view_.device;
    switch (verdict) {
    case IdentityVerdict::Compatible: step_ = WizardStep::LastWarning; break;
    case IdentityVerdict::FirmwareTooOld:
        panel.flashProgram.tint = Tint::Red;
        step_ = WizardStep::FirmwareTooOld;
        break;
    case IdentityVerdict::WrongSubmodel:
        panel.model.tint = Tint::Red;
        step_ = WizardStep::WrongSubmodel;
        break;
    case IdentityVerdict::WrongModel:
        panel.model.tint = Tint::Red;
        step_ = WizardStep::WrongModel;
        break;
    }
}

void Wizard::ShowDeviceIdentity(const DeviceInfoRecord& record)
{
    DevicePanel& panel = view_.device;
    panel.recordShown = true;
    panel.model.value = std::to_string(record.Model);
    panel.serialNumber.value = std::to_string(record.SerialNumber);
    panel.mainVersion.value = FormatVersion(record.MainVersion);
    panel.displayVersion.value = record.DisplayVersion == CorruptDisplayVersion
                                     ? "Corrupt!"
                                     : FormatVersion(record.DisplayVersion);
    panel.flashProgram.value = DeviceFlashProgramKnown(record.FirmwareVersion)
                                   ? FormatVersion(record.FirmwareVersion)
                                   : "?";
    CompareVersions(ImageVersion(CarriedMainImage()), record.MainVersion, panel.mainVersion);
    CompareVersions(ImageVersion(CarriedDisplayImage()), record.DisplayVersion,
                    panel.displayVersion);
}

bool Wizard::ImagesDamaged()
{
    if (!images_)
        images_ = CheckImages();
    return !images_->Intact();
}

void Wizard::ExplainDamage()
{
    // Nothing may go out: the user can only leave, and download the updater again.
    Explain(Explanation::ProgramDamaged);
    view_.progress = {};
    SetCaption(Caption::Finish);
    view_.buttonEnabled = true;
    step_ = WizardStep::Finish;
}

void Wizard::RunTransfer()
{
    // The start has refused damaged images already; this holds should a state ever lead here
    // all the same.
    if (ImagesDamaged()) {
        VIRERORA_TRACE(Wizard, "transfer refused: the images are damaged");
        Light(5, 0);
        ExplainDamage();
        return;
    }
    Light(5, 6);
    view_.buttonEnabled = false;
    Explain(Explanation::Sending);
    view_.progress = {ProgressView::Mode::Bytes, 0, TransferBytes};
    window_.Show();
    const MessagePump::Clock::time_point began = pump_->now();
    const TransferResult result = SendFirmware(
        CarriedMainImage(), CarriedDisplayImage(), *pump_, [this](std::uint32_t total) {
            view_.progress.value = static_cast<int>(std::min<std::uint32_t>(total, TransferBytes));
            window_.Show();
        });
    UpdateEvent sent;
    sent.kind = UpdateEvent::Kind::Transfer;
    sent.outcome = result.complete     ? UpdateOutcome::Complete
                   : result.imagesSent ? UpdateOutcome::StartNotConfirmed
                                       : UpdateOutcome::Failed;
    if (lastJudged_) {
        sent.device = lastJudged_->record;
        sent.verdict = lastJudged_->verdict;
    }
    sent.bytes = result.total;
    sent.duration = std::chrono::duration_cast<std::chrono::milliseconds>(pump_->now() - began);
    // The flash wait starts as near the start command as it can; the record comes after.
    FinishTransfer(result);
    window_.Record(sent);
}

void Wizard::FinishTransfer(const TransferResult& result)
{
    view_.sent = SentBytesText(result.total);
    VIRERORA_TRACE(Transfer, "transfer %s: %u image bytes written",
                   result.complete ? "complete"
                                   : (result.imagesSent ? "without its start command" : "stopped"),
                   result.total);
    if (!result.complete) {
        // Nothing may count down towards a flash the device was not told to do: say what
        // happened, and let the user leave.
        transferFailure_ = TransferFailure{result.total, result.imagesSent};
        ExplainTransferFailure();
        view_.progress = {};
        SetCaption(Caption::Finish);
        view_.buttonEnabled = true;
        step_ = WizardStep::Finish;
        return;
    }
    Explain(Explanation::UpdateStarts);
    window_.StartFlashTimer(flashWait_);
    flashWaitEnd_ = pump_->now() + flashWait_;
    view_.progress = {
        ProgressView::Mode::Countdown, 0,
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(flashWait_).count())};
    step_ = WizardStep::RemoveCable;
    view_.buttonEnabled = false;
    // Lost already on the way, in the last pause or image, yet every write was reported done.
    if (!connected_)
        DoubtTheStart();
}

void Wizard::ExplainTransferFailure()
{
    if (!HasTexts(language_) || !transferFailure_)
        return;
    view_.explanation =
        transferFailure_->imagesSent ? Explanation::StartNotConfirmed : Explanation::TransferFailed;
    // The Sent row's figure, not the total written: the owner reads one number on the window.
    view_.explanationBytes = SentBytesShown(transferFailure_->total);
}

void Wizard::DoubtTheStart()
{
    // A write counts as done once the USB chip has taken its bytes. A cable pulled in the last
    // kilobytes leaves every write done and the device without its start command, and from here
    // that looks the same as a cable pulled while the device flashes. The device flashes only
    // a whole stream, so the owner is told what to look for once the wait is over.
    VIRERORA_TRACE(Wizard, "device gone with %lld ms of the flash wait left: the start is in doubt",
                   static_cast<long long>(
                       std::chrono::ceil<std::chrono::milliseconds>(FlashWaitLeft()).count()));
    Explain(Explanation::CableLostWhileStarting);
    startInDoubt_ = true;
}

std::chrono::nanoseconds Wizard::FlashWaitLeft() const
{
    if (!flashWaitEnd_)
        return {};
    return std::max(*flashWaitEnd_ - pump_->now(), MessagePump::Clock::duration::zero());
}

void Wizard::FlashTimerFired()
{
    // A timer may fire a little early; the device gets its whole wait, never less.
    if (const auto left = FlashWaitLeft(); left > std::chrono::nanoseconds::zero()) {
        window_.StartFlashTimer(std::chrono::ceil<std::chrono::milliseconds>(left));
        return;
    }
    flashWaitEnd_.reset();
    VIRERORA_TRACE(Wizard, "flash wait over");
    if (step_ == WizardStep::RemoveCable)
        SetCaption(Caption::NextStep);
    view_.buttonEnabled = true;
    window_.StopFlashTimer();
    view_.progress = {};
}

void Wizard::MonitorTick()
{
    lastTick_ = PollPresence(connected_);
    const PresenceTick& tick = lastTick_;

    if (connected_) {
        if (tick.connected)
            return;
        VIRERORA_TRACE(Monitor, "device gone");
        connected_ = false;
        // The next connect counts again.
        view_.adaptersListed = 0;
        if (HasTexts(language_)) {
            view_.titleSaysFound = false;
            view_.device.statusSaysFound = false;
        }
        if (step_ == WizardStep::SwitchOnAndRead)
            view_.buttonEnabled = true;
        // In the flash wait, before any press since the transfer: the window's countdown may
        // be for a start the device never read.
        if (step_ == WizardStep::RemoveCable && FlashWaitLeft() > std::chrono::nanoseconds::zero())
            DoubtTheStart();
        return;
    }

    ShowProblem(tick.problem);
    if (!tick.connected)
        return;
    VIRERORA_TRACE(Monitor, "connected; %u device(s) listed%s", tick.devicesDescribed,
                   ListingText(tick.listed).c_str());
    connected_ = true;
    // FTDI's count takes in every FTDI device on the PC, not only the Virerora's cable.
    view_.adaptersListed = tick.devicesDescribed > 1 ? tick.devicesDescribed : 0;
    if (HasTexts(language_))
        view_.titleSaysFound = true;
    // Each described device announces itself; with a count of 0 the word and the button stay.
    for (std::uint32_t i = 0; i < tick.devicesDescribed; ++i) {
        if (HasTexts(language_))
            view_.device.statusSaysFound = true;
        view_.buttonEnabled = true;
    }
}

void Wizard::ShowProblem(const ftdi::OpenProblemReport& problem)
{
    if (problem.kind == view_.usbProblem)
        return;
    view_.usbProblem = problem.kind;
    // The hint says what to do; the detail, for whoever helps the user, says why.
    if (problem.kind != ftdi::OpenProblem::None)
        VIRERORA_TRACE(Problem, "USB device cannot be opened: %s", problem.detail.c_str());
}

WizardView Wizard::View() const
{
    WizardView view = view_;
    // Counts down the same wait the flash timer guards, so it shows 0 s no earlier than the end.
    if (view.progress.mode == ProgressView::Mode::Countdown)
        view.progress.value =
            static_cast<int>(std::chrono::ceil<std::chrono::seconds>(FlashWaitLeft()).count());
    return view;
}
