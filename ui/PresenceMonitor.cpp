// The presence monitor: once a second it either opens the device once it is plugged in, or
// polls its queue to notice that it has gone. It is the only writer of Connected.
#include "FlUpdate.h"

#include "D2XXUnit.h"
#include "Texts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using Texts::Q;

void TForm1::Timer1Timer()
{
    // Never shows a box, so a tick never dispatches events and ticks cannot nest.
    D2XXUnit::ReportErrors = false;

    if (Connected) {
        if (D2XXUnit::GetFTQueueStatus() == ftdi::Ok)
            return;
        Connected = false;
        if (const Texts::Connection* texts = ConnectionTexts(Language, false)) {
            setWindowTitle(Q(texts->title));
            SetCaption(Lap1, Q(texts->status));
        }
        if (Step == WizardStep::SwitchOnAndRead)
            GoBtn->setEnabled(true);
        // Switched on, which changes nothing while it runs: start() would move the next tick.
        if (!Timer1->isActive())
            Timer1->start();
        return;
    }

    D2XXUnit::CloseFTDevice();
    const ftdi::Status opened = D2XXUnit::OpenFTDevice();
    UpdateUsbHint(opened == ftdi::Ok ? ftdi::OpenProblemReport{} : D2XXUnit::LastOpenProblem());
    if (opened != ftdi::Ok)
        return;
    Connected = true;
    const Texts::Connection* texts = ConnectionTexts(Language, true);
    if (texts)
        setWindowTitle(Q(texts->title));
    D2XXUnit::ResetFTDevice();
    // The identity capture ends on the first read that brings nothing within this read
    // time-out.
    D2XXUnit::SetFTDeviceTimeouts(500, 500);
    D2XXUnit::GetFTDeviceCount();
    const std::uint32_t count = D2XXUnit::DeviceCount;
    for (std::uint32_t i = 0; i < count; ++i) {
        D2XXUnit::GetFTDeviceDescription(i);
        if (texts)
            SetCaption(Lap1, Q(texts->status));
        GoBtn->setEnabled(true);
    }
}
