// libftdi1 finds and opens the chip and sends its control requests; the data moves through
// libusb bulk transfers of our own, because libftdi's read drops the bytes of a transfer that
// timed out and its write hides how much went out before a time-out.
#include "LibftdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#ifndef _WIN32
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

} // namespace libftdi

namespace {

using Clock = std::chrono::steady_clock;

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
        return "The device is in use by another program or by the kernel's serial driver.";
    case OpenProblem::Failed:
        return std::string("The device could not be set up (") + (detail ? detail : "") + ").";
    case OpenProblem::None: break;
    }
    return {};
}

// A D2XX time-out (0: none) as the time-out of each USB transfer until it has run out.
class Deadline {
public:
    explicit Deadline(std::uint32_t ms)
        : unlimited_(ms == 0)
        , end_(Clock::now() + std::chrono::milliseconds(ms))
    {
    }

    // Empty once the time is up; 0, libusb's "wait for ever", when there is no time-out.
    [[nodiscard]] std::optional<unsigned> nextTransfer() const
    {
        if (unlimited_)
            return 0u;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        return static_cast<unsigned>(left.count());
    }

private:
    bool unlimited_;
    Clock::time_point end_;
};

} // namespace

struct LibftdiDriver::Device {
    explicit Device(ContextPtr opened)
        : context(std::move(opened))
        , packet(context->max_packet_size ? context->max_packet_size : DefaultPacketSize)
    {
    }
    ~Device()
    {
        // Releasing the interface gives the device back to the kernel's serial driver.
        if (context->usb_dev)
            ftdi_usb_close(context.get());
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // One bulk-in transfer of one packet into the FIFO. The bytes of a transfer that ended in
    // a time-out or an error are kept too.
    Status poll(unsigned timeoutMs)
    {
        int transferred = 0;
        // libftdi names endpoints from the chip's side: its out_ep carries data to the host.
        const int rc = libusb_bulk_transfer(
            context->usb_dev, static_cast<unsigned char>(context->out_ep), packet.data(),
            static_cast<int>(packet.size()), &transferred, timeoutMs);
        const auto data = libftdi::StripModemStatus(
            std::span(packet).first(static_cast<std::size_t>(std::max(transferred, 0))),
            packet.size());
        received.insert(received.end(), data.begin(), data.end());
        return failed(rc);
    }

    // The status for a libusb result; a vanished device stays vanished for this handle.
    Status failed(int rc)
    {
        if (rc == LIBUSB_ERROR_NO_DEVICE)
            gone = true;
        return rc == LIBUSB_ERROR_TIMEOUT ? Ok : libftdi::StatusForUsbError(rc);
    }

    ContextPtr context;
    std::vector<std::uint8_t> packet;
    std::deque<std::uint8_t> received;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    bool gone = false;
};

LibftdiDriver::LibftdiDriver() = default;
LibftdiDriver::~LibftdiDriver() = default;

LibftdiDriver::Device* LibftdiDriver::find(Handle handle) const
{
    const auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == devices_.end() ? nullptr : it->second.get();
}

void LibftdiDriver::setOpenProblem(OpenProblem problem, std::string text)
{
    openProblem_ = problem;
    openProblemText_ = std::move(text);
}

Status LibftdiDriver::listDevices(void* arg1, void* arg2, std::uint32_t flags)
{
    if (flags == ListNumberOnly) {
        if (!arg1)
            return InvalidParameter;
        const Scan scan = ScanBus();
        if (scan.status == Ok)
            *static_cast<std::uint32_t*>(arg1) = scan.count;
        return scan.status;
    }
    if (flags != (ListByIndex | OpenByDescription) || !arg2)
        return InvalidParameter;

    auto* description = static_cast<char*>(arg2);
    description[0] = '\0';
    const Scan scan = ScanBus();
    if (scan.status != Ok)
        return scan.status;
    libusb_device* usb = scan.at(reinterpret_cast<std::uintptr_t>(arg1));
    if (!usb)
        return DeviceNotFound;
    // The listing context has no device open, so the strings call opens and closes its own.
    const int rc = ftdi_usb_get_strings2(scan.context.get(), usb, nullptr, 0, description,
                                         static_cast<int>(DescriptionCapacity), nullptr, 0);
    description[DescriptionCapacity - 1] = '\0';
    if (rc == -4) // could not open the device to ask: the same cause an open would hit
        return DeviceNotOpened;
    return rc < 0 ? IoError : Ok;
}

Status LibftdiDriver::open(int index, Handle* handle)
{
    if (!handle)
        return InvalidParameter;
    setOpenProblem(OpenProblem::None, {});
    if (index < 0)
        return DeviceNotFound;
    Scan scan = ScanBus();
    if (scan.status != Ok)
        return scan.status;
    libusb_device* usb = scan.at(static_cast<std::size_t>(index));
    if (!usb)
        return DeviceNotFound;

    ftdi_context* context = scan.context.get();
    // Hand the device back to the kernel's serial driver when we close it.
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (const int rc = ftdi_usb_open_dev(context, usb); rc < 0) {
        const std::string node = NodePath(usb);
        const auto failure = libftdi::ClassifyOpenFailure(rc, NodeDenied(node));
        setOpenProblem(failure.problem,
                       OpenProblemText(failure.problem, node, ftdi_get_error_string(context)));
        return failure.status;
    }

    const std::uintptr_t id = nextId_++;
    scan.list.reset(); // before the context moves on: the list refers into it
    devices_.emplace(id, std::make_unique<Device>(std::move(scan.context)));
    *handle = reinterpret_cast<Handle>(id);
    return Ok;
}

Status LibftdiDriver::close(Handle handle)
{
    const auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == devices_.end())
        return InvalidHandle;
    devices_.erase(it);
    return Ok;
}

Status LibftdiDriver::resetDevice(Handle handle)
{
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if (device->gone || ftdi_usb_reset(device->context.get()) < 0)
        return IoError;
    device->received.clear();
    return Ok;
}

Status LibftdiDriver::purge(Handle handle, std::uint32_t mask)
{
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if ((mask & ~(PurgeRx | PurgeTx)) != 0)
        return InvalidParameter;
    if (device->gone)
        return IoError;
    // The D2XX bits are not libftdi's: map each side to its own flush.
    if ((mask & PurgeRx) != 0) {
        if (ftdi_tciflush(device->context.get()) < 0)
            return IoError;
        device->received.clear();
    }
    if ((mask & PurgeTx) != 0 && ftdi_tcoflush(device->context.get()) < 0)
        return IoError;
    return Ok;
}

Status LibftdiDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if (device->gone)
        return IoError;
    device->readTimeoutMs = readMs;
    device->writeTimeoutMs = writeMs;
    return Ok;
}

Status LibftdiDriver::getQueueStatus(Handle handle, std::uint32_t* rxBytes)
{
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if (!rxBytes)
        return InvalidParameter;
    if (device->gone)
        return IoError;
    // FTDI's driver keeps reading in the background; one short poll per call stands in for it.
    if (const Status status = device->poll(QueuePollMs); status != Ok)
        return status;
    *rxBytes = static_cast<std::uint32_t>(device->received.size());
    return Ok;
}

Status LibftdiDriver::write(Handle handle, const void* buffer, std::uint32_t count,
                            std::uint32_t* written)
{
    if (!written)
        return InvalidParameter;
    *written = 0;
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if (!buffer && count > 0)
        return InvalidParameter;
    if (device->gone)
        return IoError;

    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const Deadline deadline(device->writeTimeoutMs);
    while (*written < count) {
        const auto timeout = deadline.nextTransfer();
        if (!timeout)
            break;
        const auto chunk = std::min<std::size_t>(count - *written, WriteChunk);
        int transferred = 0;
        // libftdi names endpoints from the chip's side: its in_ep takes data from the host.
        const int rc = libusb_bulk_transfer(device->context->usb_dev,
                                            static_cast<unsigned char>(device->context->in_ep),
                                            const_cast<unsigned char*>(bytes + *written),
                                            static_cast<int>(chunk), &transferred, *timeout);
        *written += static_cast<std::uint32_t>(std::max(transferred, 0));
        // A time-out is no failure: the caller learns from the count what went out.
        if (rc == LIBUSB_ERROR_TIMEOUT)
            break;
        if (rc < 0)
            return device->failed(rc);
    }
    return Ok;
}

Status LibftdiDriver::read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    if (!read)
        return InvalidParameter;
    *read = 0;
    Device* device = find(handle);
    if (!device)
        return InvalidHandle;
    if (!buffer && count > 0)
        return InvalidParameter;
    if (device->gone)
        return IoError;

    Status status = Ok;
    const Deadline deadline(device->readTimeoutMs);
    while (device->received.size() < count) {
        const auto timeout = deadline.nextTransfer();
        if (!timeout)
            break;
        status = device->poll(*timeout);
        if (status != Ok)
            break;
    }
    // Even after a failure the caller gets what had arrived.
    auto& received = device->received;
    const auto n = std::min<std::size_t>(count, received.size());
    std::copy_n(received.begin(), n, static_cast<std::uint8_t*>(buffer));
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
    *read = static_cast<std::uint32_t>(n);
    return status;
}

} // namespace ftdi
