// The updater's only way to the device: one plain function per bridge call, sharing one open
// handle, two static buffers and a switch that decides whether failures are shown in a box.
#pragma once

#include "FtdiDriver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace D2XXUnit {

using ftdi::Status;

inline constexpr std::size_t BufferSize = 32768;
// Descriptions keep at most this many characters.
inline constexpr std::size_t DescriptionLength = 49;

// Shared with the callers.
extern bool ReportErrors;
extern std::array<std::uint8_t, BufferSize> TxBuffer;
extern std::array<std::uint8_t, BufferSize> RxBuffer;
extern std::uint32_t RxQueueBytes;
extern std::uint32_t DeviceCount;
// Successful opens so far. A new one means the device may have gone and come back, and its end
// of the cable knows nothing of what was sent before.
extern std::uint64_t OpenCount;

// The status of the last write or read. A failing one means the bytes may not have gone,
// whatever count the library reported with it.
extern Status LastIOStatus;

// Used inside the layer only; visible for tests.
extern ftdi::Handle FTHandle;
extern int FTDeviceIndex;
extern std::string DeviceDescription;

Status OpenFTDevice();
Status CloseFTDevice();
Status ResetFTDevice();
Status PurgeFTDeviceTx();
Status PurgeFTDeviceRx();
Status SetFTDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
Status GetFTQueueStatus();
// Sends the first count bytes of TxBuffer; returns the bytes written.
std::uint32_t WriteFTDevice(std::uint32_t count);
// Reads up to count bytes into RxBuffer from its start; returns the bytes read.
std::uint32_t ReadFTDevice(std::uint32_t count);
Status GetFTDeviceCount();
Status GetFTDeviceDescription(std::uint32_t index);
// Shows "name - status text" in an error box when reporting is on and the status is not 0.
void ReportFTStatus(std::string_view name, Status status);

// The error-box text for a failed call.
[[nodiscard]] std::string StatusMessage(std::string_view name, Status status);

// Why the last open failed, where the backend can tell (a device that is there but may not be
// opened, or is held by another program), or that no backend reaches the bridge at all.
[[nodiscard]] ftdi::OpenProblemReport LastOpenProblem();

// The backend every call goes to; chosen once at start (or by a test).
void UseDriver(std::shared_ptr<ftdi::Driver> driver);
[[nodiscard]] ftdi::Driver* CurrentDriver();

// Shows one error box and returns when the user has closed it. Without one, failures are
// only returned.
using ErrorBoxPresenter = std::function<void(const std::string& text)>;
void SetErrorBoxPresenter(ErrorBoxPresenter presenter);

// Back to the values at program start, driver and presenter kept. For tests.
void ResetState();

} // namespace D2XXUnit
