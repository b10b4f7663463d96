// The Linux backend: reaches the bridge through libftdi1 and libusb and gives it the D2XX
// behaviour the USB layer relies on. Reads keep every byte the chip sent and end at their
// deadline, writes report what went out before a time-out, and handles are ids that stay safe
// to pass after a close or an unplug. One thread at a time, like the layer above.
#pragma once

#include "FtdiDriver.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ftdi {

// Statuses where D2XX leaves a choice:
// - no usable libusb (no USB at all, as in some containers): no devices, count 0;
// - a description whose device cannot be opened to ask (no permission): 3, as an open would
//   give; one whose strings cannot be read: 4;
// - listing flags other than the two the layer uses, and purge bits other than 1 and 2: 6;
// - once a transfer has found the device gone, every call but close on that handle: 4.
class LibftdiDriver : public Driver {
public:
    LibftdiDriver();
    ~LibftdiDriver() override;
    LibftdiDriver(const LibftdiDriver&) = delete;
    LibftdiDriver& operator=(const LibftdiDriver&) = delete;

    [[nodiscard]] std::string name() const override { return "libftdi1"; }

    Status listDevices(void* arg1, void* arg2, std::uint32_t flags) override;
    Status open(int index, Handle* handle) override;
    Status close(Handle handle) override;
    Status resetDevice(Handle handle) override;
    Status purge(Handle handle, std::uint32_t mask) override;
    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    Status getQueueStatus(Handle handle, std::uint32_t* rxBytes) override;
    Status write(Handle handle, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override;
    Status read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read) override;

    [[nodiscard]] std::string lastOpenProblem() const override { return openProblemText_; }
    [[nodiscard]] OpenProblem openProblem() const override { return openProblem_; }

private:
    struct Device;

    [[nodiscard]] Device* find(Handle handle) const;
    void setOpenProblem(OpenProblem problem, std::string text);

    std::map<std::uintptr_t, std::unique_ptr<Device>> devices_;
    std::uintptr_t nextId_ = 1;
    OpenProblem openProblem_ = OpenProblem::None;
    std::string openProblemText_;
};

namespace libftdi {

// The serial data in one bulk-in transfer: the chip starts every USB packet of packetSize
// bytes (the last one may be shorter) with two modem-status bytes.
[[nodiscard]] std::vector<std::uint8_t> StripModemStatus(std::span<const std::uint8_t> transfer,
                                                         std::size_t packetSize);

// The D2XX status for a negative libusb error code (0 and above: Ok).
[[nodiscard]] Status StatusForUsbError(int libusbError);

struct OpenFailure {
    Status status;
    OpenProblem problem;
    friend bool operator==(const OpenFailure&, const OpenFailure&) = default;
};

// What a negative result of ftdi_usb_open_dev means; nodeDenied tells whether this user may
// not read and write the device's node under /dev/bus/usb.
[[nodiscard]] OpenFailure ClassifyOpenFailure(int openResult, bool nodeDenied);

} // namespace libftdi
} // namespace ftdi
