#include "SendFirmware.h"

#include "CommandFrame.h"
#include "D2XXUnit.h"
#include "Pause.h"

#include "Trace.h"

#include <algorithm>
#include <chrono>

namespace {

[[maybe_unused]] double Milliseconds(MessagePump::Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

} // namespace

bool SendImage(const FirmwareImage& image, std::uint32_t& total, MessagePump& pump,
               const ProgressReport& progress)
{
    const auto bytes = image.bytes.first(std::min(image.sendLength, image.bytes.size()));
    const auto started = pump.now();
    const std::uint32_t before = total;
    const std::uint64_t opens = D2XXUnit::OpenCount;
    std::size_t sent = 0;
    auto writePiece = [&](std::size_t count) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(sent), count,
                    D2XXUnit::TxBuffer.begin());
        pump.processMessages();
        // The monitor reopened a device that came back: the rest of the image would reach it
        // without its beginning.
        if (D2XXUnit::OpenCount != opens)
            return false;
        const std::uint32_t written = D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
        total += written;
        if (progress)
            progress(total);
        sent += count;
        // A failing status is a piece that may not have arrived, whatever count came with it.
        return written >= count && D2XXUnit::LastIOStatus == ftdi::Ok;
    };
    bool whole = true;
    while (whole && bytes.size() - sent >= D2XXUnit::BufferSize)
        whole = writePiece(D2XXUnit::BufferSize);
    // The last piece is always written, even when it is empty.
    if (whole)
        whole = writePiece(bytes.size() - sent);
    VIRERORA_TRACE(Transfer, "image: %u of %zu bytes written in %.1f ms%s", total - before,
                   bytes.size(), Milliseconds(pump.now() - started), whole ? "" : ", fell short");
    return whole;
}

namespace {

// Every command but the lead-in goes out behind one.
bool Announce(std::uint8_t code)
{
    const bool sent = SendCommand(CmdLeadIn, 0, 0) && SendCommand(code, 0, 0);
    VIRERORA_TRACE(Transfer, "frames: lead-in and command %u %s", code,
                   sent ? "written" : "fell short");
    return sent;
}

// The pause before an image, measured as it was. False when the device was opened anew
// meanwhile: it went and came back, and has forgotten the announcement.
bool PauseBeforeImage(MessagePump& pump)
{
    const auto started = pump.now();
    const std::uint64_t opens = D2XXUnit::OpenCount;
    Delay(ImagePause, pump);
    const bool sameDevice = D2XXUnit::OpenCount == opens;
    VIRERORA_TRACE(Transfer, "pause: %.1f ms%s", Milliseconds(pump.now() - started),
                   sameDevice ? "" : ", the device was opened anew meanwhile");
    return sameDevice;
}

} // namespace

TransferResult SendFirmware(const FirmwareImage& main, const FirmwareImage& display,
                            MessagePump& pump, const ProgressReport& progress)
{
    D2XXUnit::ResetFTDevice();
    D2XXUnit::SetFTDeviceTimeouts(3000, 5000);
    D2XXUnit::GetFTDeviceCount();
    D2XXUnit::PurgeFTDeviceTx();

    TransferResult result;
    D2XXUnit::ReportErrors = true;

    // A device that missed an announcement would take the next image for something else, and
    // one that missed part of an image must never be told to flash it.
    if (!Announce(CmdMainImage) || !PauseBeforeImage(pump))
        return result;
    if (!SendImage(main, result.total, pump, progress))
        return result;

    if (!Announce(CmdDisplayImage) || !PauseBeforeImage(pump))
        return result;
    if (!SendImage(display, result.total, pump, progress))
        return result;
    result.imagesSent = true;

    result.complete = Announce(CmdStartUpdate);
    return result;
}

std::uint32_t SentBytesShown(std::uint32_t total)
{
    return total < 4 ? 0 : total - 4;
}

std::string SentBytesText(std::uint32_t total)
{
    return std::to_string(SentBytesShown(total)) + " Bytes";
}
