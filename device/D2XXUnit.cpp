/*
 * Forwards each bridge operation to one replaceable backend and turns its answer into a status, a
 * trace line and, when enabled, an error box. The handle from the last successful open is shared
 * by all later calls, and data passes through the two static buffers: a caller fills TxBuffer
 * before a write and finds its bytes at the start of RxBuffer after a read. UseDriver has to come
 * before the first call that should reach a device. The state is plain globals without a lock.
 */
#include "D2XXUnit.h"

#include "Trace.h"

#include <algorithm>
#include <utility>

namespace D2XXUnit {

bool ReportErrors = true;
std::array<std::uint8_t, BufferSize> TxBuffer{};
std::array<std::uint8_t, BufferSize> RxBuffer{};
std::uint32_t RxQueueBytes = 0;
std::uint32_t DeviceCount = 0;
std::uint64_t OpenCount = 0;

// Null until an open succeeds. The calls below hand it to the backend unchecked, so judging a null
// or closed handle is left to the backend.
ftdi::Handle FTHandle = nullptr;
int FTDeviceIndex = 0;
Status LastIOStatus = 0;
std::string DeviceDescription;

namespace {

std::shared_ptr<ftdi::Driver> driver;
ErrorBoxPresenter presenter;

// Without a backend every call fails as if no bridge were there.
ftdi::Driver* Lib()
{
    return driver.get();
}

// Hands the status back unchanged, so a call can report a failure and return it in one expression.
// Success never reaches the presenter.
Status Checked(std::string_view name, Status status)
{
    if (status != ftdi::Ok)
        ReportFTStatus(name, status);
    return status;
}

// Runs the call only when a backend is set. Otherwise the lambda is skipped, whatever it would
// have filled keeps its old value, and the result is DeviceNotFound, reported like a real failure.
template <class Call> Status Invoke(std::string_view name, Call&& call)
{
    return Checked(name, Lib() ? call(*Lib()) : Status{ftdi::DeviceNotFound});
}

} // namespace

std::string StatusMessage(std::string_view name, Status status)
{
    std::string text(name);
    switch (status) {
    case ftdi::InvalidHandle: return text + " - Invalid Handle...";
    case ftdi::DeviceNotFound: return text + " - Device Not Found....";
    case ftdi::DeviceNotOpened: return text + " - Device Not Opened...";
    case ftdi::IoError: return text + " - General IO Error...";
    case ftdi::InsufficientResources: return text + " - Insufficient Resources...";
    case ftdi::InvalidParameter: return text + " - Invalid Parameter ...";
    // The number is kept for codes without a text of their own: status 99 from FT_Open would read
    // "FT_Open - Unknown error (status 99)".
    default: return text + " - Unknown error (status " + std::to_string(status) + ")";
    }
}

void ReportFTStatus(std::string_view name, Status status)
{
    if (!ReportErrors || status == ftdi::Ok)
        return;
    // The presenter runs inside the failing call, which therefore does not return to its caller
    // until the box is closed.
    if (presenter)
        presenter(StatusMessage(name, status));
}

Status OpenFTDevice()
{
    // Only a successful open replaces the handle: the identity request opens on purpose while
    // the monitor holds the device, and goes on with the monitor's handle.
    ftdi::Handle opened = FTHandle;
    // The backend writes to the local copy, so whatever a failed open leaves there never reaches
    // FTHandle.
    const Status status =
        Invoke("FT_Open", [&opened](ftdi::Driver& d) { return d.open(FTDeviceIndex, &opened); });
    if (status == ftdi::Ok) {
        FTHandle = opened;
        ++OpenCount;
    }
    VIRERORA_TRACE(Usb, "FT_Open(index %d) -> status %u, handle %p", FTDeviceIndex, status,
                   FTHandle);
    return status;
}

Status CloseFTDevice()
{
    // FTHandle keeps its value after a close; the status is the only sign that the link has gone.
    const Status status = Invoke("FT_Close", [](ftdi::Driver& d) { return d.close(FTHandle); });
    VIRERORA_TRACE(Usb, "FT_Close(handle %p) -> status %u", FTHandle, status);
    return status;
}

Status ResetFTDevice()
{
    const Status status =
        Invoke("FT_ResetDevice", [](ftdi::Driver& d) { return d.resetDevice(FTHandle); });
    VIRERORA_TRACE(Usb, "FT_ResetDevice -> status %u", status);
    return status;
}

Status PurgeFTDeviceTx()
{
    // The two directions are purged by separate calls, so dropping unsent bytes does not ask for
    // the received ones to be dropped too.
    const Status status =
        Invoke("FT_Purge TX", [](ftdi::Driver& d) { return d.purge(FTHandle, ftdi::PurgeTx); });
    VIRERORA_TRACE(Usb, "FT_Purge(transmit) -> status %u", status);
    return status;
}

Status PurgeFTDeviceRx()
{
    const Status status =
        Invoke("FT_Purge RX", [](ftdi::Driver& d) { return d.purge(FTHandle, ftdi::PurgeRx); });
    VIRERORA_TRACE(Usb, "FT_Purge(receive) -> status %u", status);
    return status;
}

Status SetFTDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    const Status status = Invoke("FT_SetTimeouts", [&](ftdi::Driver& d) {
        return d.setTimeouts(FTHandle, readMs, writeMs);
    });
    VIRERORA_TRACE(Usb, "FT_SetTimeouts(read %u ms, write %u ms) -> status %u", readMs, writeMs,
                   status);
    return status;
}

Status GetFTQueueStatus()
{
    // The backend fills RxQueueBytes directly. Without a backend it keeps the previous count, so
    // check the status before trusting it.
    const Status status = Invoke("FT_GetQueueStatus", [](ftdi::Driver& d) {
        return d.getQueueStatus(FTHandle, &RxQueueBytes);
    });
    VIRERORA_TRACE(Usb, "FT_GetQueueStatus -> status %u, %u bytes waiting", status, RxQueueBytes);
    return status;
}

std::uint32_t WriteFTDevice(std::uint32_t count)
{
    std::uint32_t written = 0;
    // Keeps the backend from reading past TxBuffer: a count of 40000 becomes 32768, and the result
    // then falls short of what the caller asked for.
    count = std::min<std::uint32_t>(count, BufferSize);
    // Stored before the failure is reported, so LastIOStatus is already current while an error box
    // is open. The return value alone cannot tell a time-out from an error.
    LastIOStatus = Lib() ? Lib()->write(FTHandle, TxBuffer.data(), count, &written)
                         : Status{ftdi::DeviceNotFound};
    Checked("FT_Write", LastIOStatus);
    VIRERORA_TRACE(Usb, "FT_Write(%u bytes) -> status %u, %u written", count, LastIOStatus,
                   written);
    // An over-reporting backend must not pass the callers' short-write checks.
    return std::min(written, count);
}

std::uint32_t ReadFTDevice(std::uint32_t count)
{
    std::uint32_t read = 0;
    // The same limit as for writes, here guarding RxBuffer against being overrun. Each read starts
    // at the buffer's beginning, so the bytes of the previous read must be used before the next
    // one.
    count = std::min<std::uint32_t>(count, BufferSize);
    LastIOStatus =
        Lib() ? Lib()->read(FTHandle, RxBuffer.data(), count, &read) : Status{ftdi::DeviceNotFound};
    Checked("FT_Read", LastIOStatus);
    VIRERORA_TRACE(Usb, "FT_Read(%u bytes) -> status %u, %u read", count, LastIOStatus, read);
    // A backend must never claim more than it was asked for; the buffer ends there.
    return std::min(read, count);
}

Status GetFTDeviceCount()
{
    // Counted into a local first, so a failed query leaves the last known DeviceCount standing.
    std::uint32_t count = 0;
    const Status status = Lib() ? Lib()->countDevices(count) : Status{ftdi::DeviceNotFound};
    if (status == ftdi::Ok)
        DeviceCount = count;
    VIRERORA_TRACE(Usb, "FT_ListDevices(number) -> status %u, %u devices", status, count);
    return Checked("GetFTDeviceCount", status);
}

Status GetFTDeviceDescription(std::uint32_t index)
{
    std::string description;
    const Status status =
        Lib() ? Lib()->describeDevice(index, description) : Status{ftdi::DeviceNotFound};
    // A failed query keeps the earlier description. A 60-character one is cut to its first 49; a
    // shorter one is kept whole.
    if (status == ftdi::Ok)
        DeviceDescription = description.substr(0, DescriptionLength);
    VIRERORA_TRACE(Usb, "FT_ListDevices(description of %u) -> status %u \"%s\"", index, status,
                   status == ftdi::Ok ? DeviceDescription.c_str() : "");
    return Checked("GetFTDeviceDescription", status);
}

void UseDriver(std::shared_ptr<ftdi::Driver> newDriver)
{
    // Drops this layer's share of the former backend but leaves FTHandle alone, so a handle the
    // former backend gave stays in use until the next successful open or ResetState.
    driver = std::move(newDriver);
}

ftdi::Driver* CurrentDriver()
{
    return driver.get();
}

ftdi::OpenProblemReport LastOpenProblem()
{
    // Answered here because no backend exists that could be asked; otherwise the backend's own
    // report is passed on.
    if (!Lib())
        return {ftdi::OpenProblem::NoDriver,
                "No USB backend: FTDI's D2XX library could not be loaded from the system folder."};
    return Lib()->openProblem();
}

void SetErrorBoxPresenter(ErrorBoxPresenter newPresenter)
{
    presenter = std::move(newPresenter);
}

void ResetState()
{
    ReportErrors = true;
    TxBuffer.fill(0);
    RxBuffer.fill(0);
    RxQueueBytes = 0;
    DeviceCount = 0;
    // Forgets the handle without closing it, so a device still open has to be closed with
    // CloseFTDevice first.
    FTHandle = nullptr;
    FTDeviceIndex = 0;
    LastIOStatus = 0;
    DeviceDescription.clear();
}

} // namespace D2XXUnit
