// libftdi1 finds and opens the chip; the data and the chip's requests go through libusb calls
// of our own, because libftdi's read drops the bytes of a transfer that timed out, its write
// hides how much went out before a time-out, and its errors hide whether the device has gone.
#include "LibftdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace ftdi {
namespace libftdi {

std::vector<std::uint8_t> StripModemStatus(std::span<const std::uint8_t> transfer,
                                           std::size_t packetSize)
{
    constexpr std::size_t statusBytes = 2;
    std::vector<std::uint8_t> data;
    if (packetSize <= statusBytes)
        return data;
    data.reserve(transfer.size());
    for (std::size_t start = 0; start < transfer.size(); start += packetSize) {
        const auto packet = transfer.subspan(start, std::min(packetSize, transfer.size() - start));
        if (packet.size() > statusBytes)
            data.insert(data.end(), packet.begin() + statusBytes, packet.end());
    }
    return data;
}

Status StatusForUsbError(int libusbError)
{
    if (libusbError >= 0)
        return Ok;
    switch (libusbError) {
    case LIBUSB_ERROR_NOT_FOUND: return DeviceNotFound;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY: return DeviceNotOpened;
    case LIBUSB_ERROR_NO_MEM: return InsufficientResources;
    case LIBUSB_ERROR_INVALID_PARAM: return InvalidParameter;
    default: return IoError; // no device, I/O, pipe, overflow, time-out and the rest
    }
}

OpenFailure ClassifyOpenFailure(int openResult, bool nodeDenied)
{
    switch (openResult) {
    case -4: // libusb_open refused: on Linux nearly always the node's permissions
        return {DeviceNotOpened, nodeDenied ? OpenProblem::NoPermission : OpenProblem::Failed};
    case -8: // the kernel driver could not be detached for lack of permission
        return {DeviceNotOpened, OpenProblem::NoPermission};
    case -3: // configuration or interface taken by someone else
    case -5: return {DeviceNotOpened, OpenProblem::Busy};
    default: // reset, baud rate or descriptors failed: reached, but not usable
        return {DeviceNotOpened, OpenProblem::Failed};
    }
}

namespace {

namespace fs = std::filesystem;

bool AllDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

#ifndef _WIN32
// A device number as sysfs writes it into a dev file: "188:0".
std::optional<dev_t> ReadDevNumber(const fs::path& file)
{
    std::ifstream in(file);
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (!(in >> major >> colon >> minor) || colon != ':')
        return std::nullopt;
    return makedev(major, minor);
}

struct Tty {
    std::string name;
    dev_t number;
};

// The serial ports the kernel made for one interface. Interface folders are named
// "<device>:<configuration>.<interface>"; usb-serial puts a folder per port in it, with the
// tty's own folder and its dev file below that.
std::vector<Tty> InterfaceTtys(const std::string& usbDevice, int interfaceNumber,
                               const fs::path& usbDevices)
{
    std::vector<Tty> ttys;
    const std::string prefix = usbDevice + ":";
    const std::string suffix = "." + std::to_string(interfaceNumber);
    std::error_code error;
    for (auto it = fs::directory_iterator(usbDevices, error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            !AllDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
            continue;
        std::error_code inner;
        for (auto port = fs::directory_iterator(it->path(), inner);
             !inner && port != fs::directory_iterator(); port.increment(inner)) {
            const std::string portName = port->path().filename().string();
            if (portName.rfind("tty", 0) != 0)
                continue;
            for (const fs::path& dev :
                 {port->path() / "tty" / portName / "dev", port->path() / "dev"}) {
                if (const auto number = ReadDevNumber(dev)) {
                    ttys.push_back({portName, *number});
                    break;
                }
            }
        }
    }
    return ttys;
}

std::string CommandOf(const fs::path& process)
{
    std::ifstream in(process / "comm");
    std::string command;
    std::getline(in, command);
    return command.empty() ? "?" : command;
}

// The first process with a descriptor on that character device. Processes of other users
// keep their fd folders to themselves unless we are privileged: those are skipped, so a port
// another user's program holds goes unseen here and the kernel's driver is detached as before.
std::optional<TtyHolder> HolderOf(const Tty& tty, const fs::path& proc)
{
    std::error_code error;
    for (auto it = fs::directory_iterator(proc, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (!AllDigits(pid))
            continue;
        std::error_code inner; // unreadable, or the process ended meanwhile
        for (auto fd = fs::directory_iterator(it->path() / "fd", inner);
             !inner && fd != fs::directory_iterator(); fd.increment(inner)) {
            struct stat target {};
            if (::stat(fd->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
                target.st_rdev == tty.number)
                return TtyHolder{tty.name, std::stoi(pid), CommandOf(it->path())};
        }
    }
    return std::nullopt;
}
#endif

} // namespace

std::optional<TtyHolder> FindTtyHolder(const std::string& usbDevice, int interfaceNumber,
                                       const SystemRoots& roots)
{
#ifdef _WIN32
    (void)usbDevice;
    (void)interfaceNumber;
    (void)roots;
    return std::nullopt;
#else
    if (usbDevice.empty())
        return std::nullopt;
    for (const Tty& tty : InterfaceTtys(usbDevice, interfaceNumber, roots.usbDevices))
        if (auto holder = HolderOf(tty, roots.proc))
            return holder;
    return std::nullopt;
#endif
}

} // namespace libftdi

namespace {

// Reads wait one USB packet at a time, so a packet the chip sends ends the wait at once.
constexpr std::size_t DefaultPacketSize = 64;
// Long enough for the host controller to answer, short next to the layer's poll interval.
constexpr unsigned QueuePollMs = 5;
constexpr std::size_t WriteChunk = 4096;

struct ContextFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
struct ListFree {
    void operator()(ftdi_device_list* list) const { ftdi_list_free(&list); }
};
using ContextPtr = std::unique_ptr<ftdi_context, ContextFree>;
using ListPtr = std::unique_ptr<ftdi_device_list, ListFree>;

// The FTDI devices on the bus, seen through a fresh context: a context that saw a device go
// does not see it come back.
struct Scan {
    ContextPtr context; // declared first: the list holds references into it
    ListPtr list;
    std::uint32_t count = 0;
    Status status = Ok;

    [[nodiscard]] libusb_device* at(std::size_t index) const
    {
        auto* entry = list.get();
        for (; entry && index > 0; --index)
            entry = entry->next;
        return entry ? entry->dev : nullptr;
    }
};

Scan ScanBus()
{
    Scan scan;
    scan.context.reset(ftdi_new());
    // Without a working libusb (no USB at all, as in some containers) there is nothing to find.
    if (!scan.context)
        return scan;
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(scan.context.get(), &list, 0, 0);
    scan.list.reset(list);
    if (found < 0)
        scan.status = found == -3 ? InsufficientResources : IoError;
    else
        scan.count = static_cast<std::uint32_t>(found);
    return scan;
}

std::string NodePath(libusb_device* usb)
{
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u",
                  static_cast<unsigned>(libusb_get_bus_number(usb)),
                  static_cast<unsigned>(libusb_get_device_address(usb)));
    return path;
}

bool NodeDenied(const std::string& node)
{
#ifdef _WIN32
    (void)node;
    return false;
#else
    return ::access(node.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
#endif
}

std::string OpenProblemText(OpenProblem problem, const std::string& node, const char* detail)
{
    switch (problem) {
    case OpenProblem::NoPermission:
        return "No permission to use the USB device " + node +
               ". A udev rule for the updater gives access; plug the cable in again after "
               "installing it.";
    case OpenProblem::Busy:
        return "The USB device " + node + " is in use by another program (" +
               (detail ? detail : "") + ").";
    case OpenProblem::Failed:
        return "The USB device " + node + " could not be set up (" + (detail ? detail : "") + ").";
    case OpenProblem::None:
    case OpenProblem::NoDriver: break;
    }
    return {};
}

// The device's folder name in sysfs: bus, then the port on each hub down to it ("1-2.4").
std::string SysfsName(libusb_device* usb)
{
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(usb, ports, static_cast<int>(sizeof ports));
    if (depth <= 0)
        return {};
    std::string name = std::to_string(libusb_get_bus_number(usb)) + "-";
    for (int i = 0; i < depth; ++i)
        name += (i ? "." : "") + std::to_string(ports[i]);
    return name;
}

// libftdi opened the device and sends nothing more but the close; the rest is libusb, whose
// results keep the cause that libftdi's own calls fold into -1.
class LibusbTransport final : public UsbTransport {
public:
    explicit LibusbTransport(ContextPtr context)
        : context_(std::move(context))
    {
    }
    ~LibusbTransport() override
    {
        // Releasing the interface gives the device back to the kernel's serial driver.
        if (context_->usb_dev)
            ftdi_usb_close(context_.get());
    }
    LibusbTransport(const LibusbTransport&) = delete;
    LibusbTransport& operator=(const LibusbTransport&) = delete;

    int bulkRead(std::uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        // libftdi names endpoints from the chip's side: its out_ep carries data to the host.
        return libusb_bulk_transfer(context_->usb_dev, endpoint(Endpoint::FromChip), data, length,
                                    transferred, timeoutMs);
    }
    int bulkWrite(const std::uint8_t* data, int length, int* transferred,
                  unsigned timeoutMs) override
    {
        // libusb only reads an outgoing buffer.
        return libusb_bulk_transfer(context_->usb_dev, endpoint(Endpoint::ToChip),
                                    const_cast<std::uint8_t*>(data), length, transferred,
                                    timeoutMs);
    }
    int clearHalt(Endpoint which) override
    {
        return libusb_clear_halt(context_->usb_dev, endpoint(which));
    }
    int resetChip() override { return resetRequest(SIO_RESET_SIO); }
    int flushReceive() override { return resetRequest(SIO_TCIFLUSH); }
    int flushTransmit() override { return resetRequest(SIO_TCOFLUSH); }
    [[nodiscard]] std::size_t packetSize() const override
    {
        return context_->max_packet_size ? context_->max_packet_size : DefaultPacketSize;
    }

private:
    [[nodiscard]] unsigned char endpoint(Endpoint which) const
    {
        return static_cast<unsigned char>(which == Endpoint::FromChip ? context_->out_ep
                                                                      : context_->in_ep);
    }
    // The requests behind ftdi_usb_reset, ftdi_tciflush and ftdi_tcoflush.
    int resetRequest(int value)
    {
        // libftdi's FTDI_DEVICE_OUT_REQTYPE, without or-ing two enum types (deprecated in C++20).
        constexpr auto requestType =
            static_cast<std::uint8_t>(static_cast<unsigned>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                      static_cast<unsigned>(LIBUSB_RECIPIENT_DEVICE) |
                                      static_cast<unsigned>(LIBUSB_ENDPOINT_OUT));
        const int rc = libusb_control_transfer(
            context_->usb_dev, requestType, SIO_RESET_REQUEST, static_cast<std::uint16_t>(value),
            static_cast<std::uint16_t>(context_->index), nullptr, 0,
            static_cast<unsigned>(context_->usb_write_timeout));
        return std::min(rc, 0);
    }

    ContextPtr context_;
};

// The chip's data arrives in the receive queue one bulk-in packet at a time; only a device
// that has gone from the bus ends the link.
class UsbLink final : public Link {
public:
    explicit UsbLink(std::unique_ptr<UsbTransport> transport)
        : usb_(std::move(transport))
        , packet_(usb_->packetSize() ? usb_->packetSize() : DefaultPacketSize)
    {
    }

    bool alive() override { return !gone; }

    Status updateQueue() override
    {
        if (gone)
            return IoError;
        // FTDI's driver keeps reading in the background; one short poll per call stands in
        // for it. Its hiccups are not the queue's to report, or the monitor would take them for
        // an unplug.
        const Status polled = poll(QueuePollMs);
        return gone ? polled : Ok;
    }

    Status beginRead(std::size_t) override { return gone ? IoError : Ok; }

    Step receive(const Deadline& deadline, std::size_t) override
    {
        const auto timeout = deadline.transferTimeout();
        if (!timeout)
            return {.timedOut = true};
        return {.status = poll(*timeout)};
    }

    // One transfer of up to WriteChunk bytes. A stalled endpoint is cleared and the rest of
    // that transfer tried once more.
    Step send(std::span<const std::uint8_t> bytes, const Deadline& deadline) override
    {
        Step step;
        for (bool retried = false;; retried = true) {
            const auto timeout = deadline.transferTimeout();
            if (!timeout) {
                step.timedOut = true;
                return step;
            }
            const auto chunk = std::min(bytes.size() - step.sent, WriteChunk);
            int transferred = 0;
            const int rc = usb_->bulkWrite(bytes.data() + step.sent, static_cast<int>(chunk),
                                           &transferred, *timeout);
            step.sent +=
                static_cast<std::size_t>(std::clamp<int>(transferred, 0, static_cast<int>(chunk)));
            if (rc == LIBUSB_ERROR_TIMEOUT) {
                step.timedOut = true;
                return step;
            }
            if (rc == LIBUSB_ERROR_PIPE && !retried) {
                if (const int cleared = usb_->clearHalt(UsbTransport::Endpoint::ToChip);
                    cleared < 0) {
                    step.status = outcome(cleared);
                    return step;
                }
                if (step.sent < bytes.size())
                    continue;
                return step;
            }
            step.status = outcome(rc);
            return step;
        }
    }

    Status reset() override
    {
        if (gone)
            return IoError;
        if (const Status status = outcome(usb_->resetChip()); status != Ok)
            return status;
        received.clear();
        return Ok;
    }

    Status purge(bool receiveSide, bool transmitSide) override
    {
        if (gone)
            return IoError;
        // The D2XX bits are not libftdi's: each side has its own request.
        if (receiveSide) {
            if (const Status status = outcome(usb_->flushReceive()); status != Ok)
                return status;
            // What we fetched already is part of the receive side too.
            received.clear();
        }
        return transmitSide ? outcome(usb_->flushTransmit()) : Ok;
    }

private:
    // One bulk-in transfer of one packet into the queue; a stalled endpoint is cleared and read
    // once more. The bytes of a transfer that ended in a time-out or an error are kept too.
    Status poll(unsigned timeoutMs)
    {
        int rc = transfer(timeoutMs);
        if (rc == LIBUSB_ERROR_PIPE) {
            if (const int cleared = usb_->clearHalt(UsbTransport::Endpoint::FromChip); cleared < 0)
                return outcome(cleared);
            rc = transfer(timeoutMs);
        }
        return outcome(rc);
    }

    int transfer(unsigned timeoutMs)
    {
        int transferred = 0;
        const int rc = usb_->bulkRead(packet_.data(), static_cast<int>(packet_.size()),
                                      &transferred, timeoutMs);
        const auto data = libftdi::StripModemStatus(
            std::span(packet_).first(static_cast<std::size_t>(
                std::clamp<int>(transferred, 0, static_cast<int>(packet_.size())))),
            packet_.size());
        received.insert(received.end(), data.begin(), data.end());
        return rc;
    }

    // The status for a libusb result. Only a vanished device ends the link; any other failure
    // is this call's alone, and a time-out is none.
    Status outcome(int rc)
    {
        if (rc >= 0 || rc == LIBUSB_ERROR_TIMEOUT)
            return Ok;
        if (rc == LIBUSB_ERROR_NO_DEVICE)
            gone = true;
        return libftdi::StatusForUsbError(rc);
    }

    std::unique_ptr<UsbTransport> usb_;
    std::vector<std::uint8_t> packet_;
};

} // namespace

LibftdiDriver::LibftdiDriver(SystemRoots roots)
    : roots_(std::move(roots))
{
}

Handle LibftdiDriver::adopt(std::unique_ptr<UsbTransport> transport)
{
    return addLink(std::make_unique<UsbLink>(std::move(transport)));
}

Status LibftdiDriver::countDevices(std::uint32_t& count)
{
    const Scan scan = ScanBus();
    if (scan.status == Ok)
        count = scan.count;
    return scan.status;
}

Status LibftdiDriver::describeInto(std::uint32_t index,
                                   std::span<char, DescriptionCapacity> description)
{
    const Scan scan = ScanBus();
    if (scan.status != Ok)
        return scan.status;
    libusb_device* usb = scan.at(index);
    if (!usb)
        return DeviceNotFound;
    // The listing context has no device open, so the strings call opens and closes its own.
    const int rc = ftdi_usb_get_strings2(scan.context.get(), usb, nullptr, 0, description.data(),
                                         static_cast<int>(description.size()), nullptr, 0);
    if (rc == -4) // could not open the device to ask: the same cause an open would hit
        return DeviceNotOpened;
    return rc < 0 ? IoError : Ok;
}

Status LibftdiDriver::openLink(int index, std::unique_ptr<Link>& link)
{
    if (index < 0)
        return DeviceNotFound;
    Scan scan = ScanBus();
    if (scan.status != Ok)
        return scan.status;
    libusb_device* usb = scan.at(static_cast<std::size_t>(index));
    if (!usb)
        return DeviceNotFound;

    ftdi_context* context = scan.context.get();
    // Detaching the kernel's driver would take the port from under a program using it, and
    // the device at this index need not be ours at all. FTDI's library leaves such a device
    // alone too. (Between this look and the detach a program may still open the port.)
    if (const auto holder = libftdi::FindTtyHolder(SysfsName(usb), context->interface, roots_))
        return refuseOpen(DeviceNotOpened, OpenProblem::Busy,
                          "/dev/" + holder->tty + " (USB device " + NodePath(usb) +
                              ") is open in process " + std::to_string(holder->pid) + " (" +
                              holder->command + ").");
    // Hand the device back to the kernel's serial driver when we close it.
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (const int rc = ftdi_usb_open_dev(context, usb); rc < 0) {
        const std::string node = NodePath(usb);
        const auto failure = libftdi::ClassifyOpenFailure(rc, NodeDenied(node));
        return refuseOpen(failure.status, failure.problem,
                          OpenProblemText(failure.problem, node, ftdi_get_error_string(context)));
    }

    scan.list.reset(); // before the context moves on: the list refers into it
    link = std::make_unique<UsbLink>(std::make_unique<LibusbTransport>(std::move(scan.context)));
    return Ok;
}

} // namespace ftdi
