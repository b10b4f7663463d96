// The Linux backend: reaches the bridge through libftdi1 and libusb. Reads keep every byte the
// chip sent and end at their deadline, and writes report what went out before a time-out.
#pragma once

#include "LinkDriver.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ftdi {

// What an open device asks of the USB side. The backend's own goes through libusb and
// libftdi; tests play libusb's answers back. Every call returns libusb's result: 0, or a
// negative LIBUSB_ERROR_* code.
class UsbTransport {
public:
    enum class Endpoint { FromChip, ToChip };

    virtual ~UsbTransport() = default;

    // *transferred is always set, also when the transfer failed or timed out part-way.
    virtual int bulkRead(std::uint8_t* data, int length, int* transferred, unsigned timeoutMs) = 0;
    virtual int bulkWrite(const std::uint8_t* data, int length, int* transferred,
                          unsigned timeoutMs) = 0;
    virtual int clearHalt(Endpoint endpoint) = 0;
    // The chip's reset request, and the flushes of its receive and transmit buffers.
    virtual int resetChip() = 0;
    virtual int flushReceive() = 0;
    virtual int flushTransmit() = 0;
    // Bytes per USB packet of the data from the chip (each starts with two status bytes).
    [[nodiscard]] virtual std::size_t packetSize() const = 0;
};

// Where the kernel shows USB interfaces and processes; tests give scratch folders.
struct SystemRoots {
    std::filesystem::path usbDevices = "/sys/bus/usb/devices";
    std::filesystem::path proc = "/proc";
};

// Statuses where D2XX leaves a choice:
// - no usable libusb (no USB at all, as in some containers): no devices, count 0;
// - a description whose device cannot be opened to ask (no permission): 3, as an open would
//   give; one whose strings cannot be read: 4;
// - a device whose serial port another process has open: 3, nothing detached or reset;
// - purge bits other than 1 and 2: 6;
// - a transfer that fails for any reason but a vanished device: 4 for that call only; a
//   stalled endpoint is cleared and the transfer tried once more first;
// - once a call has found the device gone, every call but close on that handle: 4.
class LibftdiDriver : public LinkDriver {
public:
    explicit LibftdiDriver(SystemRoots roots = {});

    [[nodiscard]] std::string name() const override { return "libftdi1"; }
    Status countDevices(std::uint32_t& count) override;

    // A handle on a device reached over this transport, as open() would give one. For tests.
    [[nodiscard]] Handle adopt(std::unique_ptr<UsbTransport> transport);

private:
    Status describeInto(std::uint32_t index,
                        std::span<char, DescriptionCapacity> description) override;
    Status openLink(int index, std::unique_ptr<Link>& link) override;

    SystemRoots roots_;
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

struct TtyHolder {
    std::string tty; // "ttyUSB0"
    int pid = 0;
    std::string command;
};

// Who has the serial port open that the kernel's driver made for one interface of a USB
// device (its sysfs name, "1-2.4"); nothing when no driver is bound or nobody holds the port.
[[nodiscard]] std::optional<TtyHolder>
FindTtyHolder(const std::string& usbDevice, int interfaceNumber, const SystemRoots& roots = {});

} // namespace libftdi
} // namespace ftdi
