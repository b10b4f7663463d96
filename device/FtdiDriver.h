// The calls the updater makes into an FTDI USB-serial bridge, after FTDI's D2XX library, whose
// one pointer-shaped listing call is two typed ones here. D2XXUnit is the only caller; each
// backend maps the calls onto one way of reaching the bridge (FTDI's own library, libftdi1, or
// a fake in the tests).
#pragma once

#include <cstdint>
#include <string>

namespace ftdi {

using Status = std::uint32_t;
using Handle = void*;

// Statuses every backend reports; the updater has texts for the first six. Any status but Ok
// is a failure, whatever its number: after a pull FTDI's library may answer with any of 1, 2, 4
// and 18.
enum StatusCode : Status {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InsufficientResources = 5,
    InvalidParameter = 6,
    OtherError = 18, // FTDI's catch-all
};

// Purge masks: receive side and transmit side of the bridge.
inline constexpr std::uint32_t PurgeRx = 1u;
inline constexpr std::uint32_t PurgeTx = 2u;

// Room for one description in a D2XX listing, terminator included.
inline constexpr std::size_t DescriptionCapacity = 64;

// Why the last open failed, as a category the window can act on.
enum class OpenProblem {
    None,         // the last open succeeded, or there was no device at that index
    NoPermission, // the USB device node is not accessible to this user
    Busy,         // another program, or the kernel's serial driver, holds the device
    Failed,       // the device was reached but did not let itself be set up
    NoDriver,     // nothing on this computer reaches the bridge: FTDI's driver is missing
};

// The category decides the window's hint; the detail is one English sentence for a support
// trace (which node or socket, what the library said). A None with a detail is an open that
// needs nothing from the user, such as a second open of a device this program already holds.
struct OpenProblemReport {
    OpenProblem kind = OpenProblem::None;
    std::string detail;
};

class Driver {
public:
    virtual ~Driver() = default;

    // Short name for logs ("libftdi1", "ftd2xx", "fake" ...).
    [[nodiscard]] virtual std::string name() const = 0;

    // Writes count only on success.
    virtual Status countDevices(std::uint32_t& count) = 0;
    // The product string of the device at that index, at most DescriptionCapacity - 1
    // characters; empty unless the status is Ok.
    virtual Status describeDevice(std::uint32_t index, std::string& description) = 0;
    // Writes *handle only on success, whatever the layer below writes when it refuses.
    virtual Status open(int index, Handle* handle) = 0;
    // A handle once closed (or never opened) answers InvalidHandle to every call, and never
    // reaches the layer below again.
    virtual Status close(Handle handle) = 0;
    virtual Status resetDevice(Handle handle) = 0;
    virtual Status purge(Handle handle, std::uint32_t mask) = 0;
    virtual Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // Bytes received and waiting on the host side; fails once the device has gone.
    virtual Status getQueueStatus(Handle handle, std::uint32_t* rxBytes) = 0;
    // Returns after count bytes or the write time-out; *written is always set.
    virtual Status write(Handle handle, const void* buffer, std::uint32_t count,
                         std::uint32_t* written) = 0;
    // Returns after count bytes or the read time-out with what arrived; *read is always set.
    virtual Status read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read) = 0;

    // Why the last open failed; None after a success or when there was no device at that index.
    [[nodiscard]] virtual OpenProblemReport openProblem() const { return {}; }
};

} // namespace ftdi
