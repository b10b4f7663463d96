// How the window shows the wizard's view: texts in the view's language, the device panel's
// colours, the progress bar and the USB hint. Nothing here decides about the update.
#include "FlUpdate.h"

#include "TextFit.h"
#include "Texts.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using Texts::Q;

namespace {

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

QString ExplanationText(const Texts::Table& texts, Explanation explanation, std::uint32_t bytes)
{
    switch (explanation) {
    case Explanation::Designed: break;
    case Explanation::Intro: return Q(texts.intro);
    case Explanation::SwitchOnInServiceMode: return Q(texts.switchOnInServiceMode);
    case Explanation::ConnectCable: return Q(texts.connectCable);
    case Explanation::SelectPcSetup: return Q(texts.selectPcSetup);
    case Explanation::PressFunc: return Q(texts.pressFunc);
    case Explanation::LastWarning: return Q(texts.lastWarning);
    case Explanation::Sending: return Q(texts.sending);
    case Explanation::UpdateStarts: return Q(texts.updateStarts);
    case Explanation::RemoveCable: return Q(texts.removeCable);
    case Explanation::SwitchOnAndRead: return Q(texts.switchOnAndRead);
    // The flash-update program's download page follows the text.
    case Explanation::FirmwareTooOld:
        return Q(texts.firmwareTooOld) + ' ' + Texts::FirmwareDownloadAddress();
    case Explanation::WrongSubmodel: return Q(texts.wrongSubmodel);
    case Explanation::WrongModel: return Q(texts.wrongModel);
    case Explanation::TransferFailed: return Q(texts.transferFailed).arg(bytes);
    case Explanation::StartNotConfirmed: return Q(texts.startNotConfirmed).arg(bytes);
    case Explanation::ProgramDamaged: return Q(texts.programDamaged);
    case Explanation::CableLostWhileStarting: return Q(texts.cableLostWhileStarting);
    }
    return {};
}

const char* CaptionText(const Texts::Table& texts, Caption caption)
{
    switch (caption) {
    case Caption::Designed: break;
    case Caption::NextStep: return texts.nextStep;
    case Caption::Update: return texts.update;
    case Caption::Finish: return texts.finish;
    }
    return nullptr;
}

const char* HintText(const Texts::Table& texts, ftdi::OpenProblem problem)
{
    switch (problem) {
    case ftdi::OpenProblem::None: break;
    case ftdi::OpenProblem::NoPermission: return texts.usbNoPermission;
    case ftdi::OpenProblem::Busy: return texts.usbBusy;
    case ftdi::OpenProblem::Failed: return texts.usbFailed;
    case ftdi::OpenProblem::NoDriver: return texts.usbNoDriver;
    }
    return nullptr;
}

// A failed transfer's text says where its report is; otherwise the hint's strip does.
bool NamesTheReport(const WizardView& view)
{
    return view.explanation == Explanation::TransferFailed ||
           view.explanation == Explanation::StartNotConfirmed;
}

QString ReportLine(const Texts::Table& texts, const QString& report)
{
    return Q(texts.reportSaved).arg(QDir::toNativeSeparators(report));
}

void SetTint(QLabel* label, Tint tint)
{
    // A line, once tinted, never turns plain again: the record is read once a run.
    if (tint == Tint::Plain)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint == Tint::Green ? Green : Red);
    label->setPalette(palette);
}

} // namespace

void TForm1::ShowWizard()
{
    const WizardView view = wizard_.View();
    const Texts::Table* texts = Texts::For(view.language);
    if (texts) {
        if (fixedTextsIn != view.language) {
            ApplyLanguage(*texts);
            fixedTextsIn = view.language;
        }
        setWindowTitle(Q(view.titleSaysFound ? texts->connected.title : texts->searching.title));
        if (view.explanation != Explanation::Designed) {
            QString explanation = ExplanationText(*texts, view.explanation, view.explanationBytes);
            if (NamesTheReport(view) && !reportShown.isEmpty())
                explanation += QLatin1Char('\n') + ReportLine(*texts, reportShown);
            ShowText(Comment, explanation);
        }
    }

    QLabel* const steps[] = {Step1, Step2, Step3, Step4, Step5, Step6, Step7, Step8};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        steps[i]->setEnabled(view.stepLit[i]);

    ShowDevicePanel(view.device, texts);

    const SoftwarePanelTexts& software = view.software;
    for (auto [label, text] :
         {std::pair{SW1, &software.model}, std::pair{SW2, &software.mainVersion},
          std::pair{SW5, &software.displayVersion}, std::pair{SW3, &software.target},
          std::pair{SW6, &software.mainFirmware}, std::pair{SW7, &software.displayFirmware},
          std::pair{SW4, &view.sent}})
        ShowText(label, QString::fromStdString(*text));

    ShowProgress(view.progress);
    ShowUsbHint(view, texts);

    // The Start/Next button: its caption keeps the language it was set in.
    if (const Texts::Table* captionTexts = Texts::For(view.captionLanguage)) {
        if (const char* caption = CaptionText(*captionTexts, view.caption);
            caption && GoBtn->text() != Q(caption)) {
            GoBtn->setText(Q(caption));
            TextFit::FitButton(*GoBtn);
        }
    }
    GoBtn->setEnabled(view.buttonEnabled);
}

void TForm1::ShowDevicePanel(const DevicePanel& panel, const Texts::Table* texts)
{
    if (texts) {
        const Texts::Connection& link = panel.statusSaysFound ? texts->connected : texts->searching;
        ShowText(Lap1, Q(link.status));
    }
    for (QLabel* caption : {Lap11, Lap12, Lap13, Lap14, Lap15})
        caption->setVisible(panel.recordShown);
    const std::pair<const DeviceLine*, std::pair<QLabel*, QLabel*>> lines[] = {
        {&panel.model, {Lap2, Lap11}},        {&panel.serialNumber, {Lap3, Lap12}},
        {&panel.mainVersion, {Lap4, Lap13}},  {&panel.displayVersion, {Lap5, Lap14}},
        {&panel.flashProgram, {Lap6, Lap15}},
    };
    for (const auto& [line, labels] : lines) {
        const auto [value, caption] = labels;
        ShowText(value, QString::fromStdString(line->value));
        SetTint(value, line->tint);
        SetTint(caption, line->tint);
    }
}

void TForm1::ShowProgress(const ProgressView& progress)
{
    switch (progress.mode) {
    case ProgressView::Mode::Hidden:
        FlashCountdown->stop();
        TransferProgress->hide();
        TransferProgress->setTextVisible(false);
        return;
    case ProgressView::Mode::Bytes:
        TransferProgress->setRange(0, progress.maximum);
        TransferProgress->setValue(progress.value);
        TransferProgress->setFormat(QStringLiteral("%v / %m"));
        break;
    case ProgressView::Mode::Countdown:
        TransferProgress->setRange(0, progress.maximum);
        TransferProgress->setFormat(QStringLiteral("%v s"));
        TransferProgress->setTextVisible(true);
        TransferProgress->setValue(progress.value);
        // Ticks until the countdown is over, each showing the view anew.
        if (!FlashCountdown->isActive())
            FlashCountdown->start();
        break;
    }
    TransferProgress->show();
}

void TForm1::ShowUsbHint(const WizardView& view, const Texts::Table* texts)
{
    const bool report = !reportShown.isEmpty() && !NamesTheReport(view);
    QString text;
    if (view.usbProblem != ftdi::OpenProblem::None) {
        if (const char* hint = texts ? HintText(*texts, view.usbProblem) : nullptr)
            text = Q(hint);
    } else if (view.adaptersListed > 0) {
        if (texts)
            text = Q(texts->severalAdapters).arg(view.adaptersListed);
    } else if (!report) {
        UsbHint->hide();
        FitUsbHint();
        return;
    }
    if (report && texts)
        text +=
            (text.isEmpty() ? QString() : QStringLiteral("\n")) + ReportLine(*texts, reportShown);
    if (!text.isEmpty())
        UsbHint->setText(text);
    UsbHint->show();
    FitUsbHint();
}

void TForm1::FitUsbHint()
{
    // A hint is read at the window's own size, never shrunk: a bitmap font such as Windows' MS
    // Sans Serif has no smaller size to shrink to. A long one takes more lines, and the window
    // grows to hold them.
    const int height = UsbHint->isHidden()
                           ? UsbHintHeight
                           : std::max(UsbHintHeight, UsbHint->heightForWidth(UsbHint->width()));
    const int grow = height - UsbHint->height();
    if (grow == 0)
        return;
    UsbHint->resize(UsbHint->width(), height);
    // By the hint's change alone: a window the owner has made larger keeps the rest.
    resize(width(), this->height() + grow);
}

void TForm1::ShowText(QLabel* label, const QString& text)
{
    // The same text again is left alone: setting it would fit the label anew.
    if (label->text() != text)
        SetCaption(label, text);
}
