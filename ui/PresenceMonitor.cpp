// The presence monitor: once a second it either opens the device once it is plugged in, or
// polls its queue to notice that it has gone. It is the only writer of Connected. The bridge
// calls are MonitorTick's; this side shows what the tick found.
#include "FlUpdate.h"

#include "Logging.h"
#include "Presence.h"
#include "Texts.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using Texts::Q;

void TForm1::Timer1Timer()
{
    const PresenceTick tick = MonitorTick(Connected);

    if (Connected) {
        if (tick.connected)
            return;
        qCDebug(lcMonitor, "device gone");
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

    UpdateUsbHint(tick.problem);
    if (!tick.connected)
        return;
    qCDebug(lcMonitor, "connected; %u device(s) listed", tick.devicesDescribed);
    Connected = true;
    const Texts::Connection* texts = ConnectionTexts(Language, true);
    if (texts)
        setWindowTitle(Q(texts->title));
    // Each described device announces itself; with a count of 0 the word and the button stay.
    for (std::uint32_t i = 0; i < tick.devicesDescribed; ++i) {
        if (texts)
            SetCaption(Lap1, Q(texts->status));
        GoBtn->setEnabled(true);
    }
}
