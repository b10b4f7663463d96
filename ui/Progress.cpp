// The progress bar beside the designed controls: image bytes written during the transfer, then
// the seconds left while the device flashes itself. It is updated where the window is kept
// alive anyway and never waits itself.
#include "FlUpdate.h"

#include "DispUnit.h"
#include "MainImage.h"

#include <QProgressBar>
#include <QTimer>

namespace {

// Every image byte the transfer sends.
constexpr int TransferBytes = static_cast<int>(MainSendLength + DisplaySendLength);

} // namespace

void TForm1::ShowTransferProgress(std::uint32_t total)
{
    TransferProgress->setRange(0, TransferBytes);
    TransferProgress->setValue(static_cast<int>(std::min<std::uint32_t>(total, TransferBytes)));
    TransferProgress->setFormat(QStringLiteral("%v / %m"));
    TransferProgress->show();
}

void TForm1::StartFlashCountdown()
{
    const auto seconds =
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(flashWait).count());
    TransferProgress->setRange(0, seconds);
    TransferProgress->setFormat(QStringLiteral("%v s"));
    TransferProgress->setTextVisible(true);
    TransferProgress->setValue(seconds);
    TransferProgress->show();
    FlashCountdown->start();
}

void TForm1::FlashCountdownTick()
{
    if (!Timer2->isActive()) {
        FlashCountdown->stop();
        return;
    }
    // Counts down the same wait that Timer2 guards, so it shows 0 s no earlier than the end.
    TransferProgress->setValue(
        static_cast<int>(std::chrono::ceil<std::chrono::seconds>(FlashWaitLeft()).count()));
}

void TForm1::HideProgress()
{
    FlashCountdown->stop();
    TransferProgress->hide();
    TransferProgress->setTextVisible(false);
}
