// The hint for a cable that is plugged in but cannot be opened: no permission for the USB
// device, or another program (or the kernel's serial driver) holding it; and for a computer
// where nothing reaches the bridge at all. A missing device shows nothing; the hint goes once
// the device opens.
#include "FlUpdate.h"

#include "Logging.h"
#include "Texts.h"

#include <QLabel>

void TForm1::UpdateUsbHint(const ftdi::OpenProblemReport& problem)
{
    if (problem.kind == usbProblem)
        return;
    usbProblem = problem.kind;
    // The hint says what to do; the detail, for whoever helps the user, says why.
    if (problem.kind != ftdi::OpenProblem::None)
        qCWarning(lcMonitor, "USB device cannot be opened: %s", problem.detail.c_str());
    ApplyUsbHintText();
}

void TForm1::ApplyUsbHintText()
{
    const Texts::Language* texts = CurrentTexts();
    const char* text = nullptr;
    switch (usbProblem) {
    case ftdi::OpenProblem::NoPermission: text = texts ? texts->usbNoPermission : nullptr; break;
    case ftdi::OpenProblem::Busy: text = texts ? texts->usbBusy : nullptr; break;
    case ftdi::OpenProblem::Failed: text = texts ? texts->usbFailed : nullptr; break;
    case ftdi::OpenProblem::NoDriver: text = texts ? texts->usbNoDriver : nullptr; break;
    case ftdi::OpenProblem::None: break;
    }
    if (usbProblem == ftdi::OpenProblem::None) {
        UsbHint->hide();
        return;
    }
    if (text)
        SetCaption(UsbHint, Texts::Q(text));
    UsbHint->show();
}
