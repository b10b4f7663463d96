// The libftdi1 backend and the virtual cable both reach one bridge over a link that moves raw
// bytes, and both owe the USB layer the same D2XX behaviour. The calls of that behaviour are
// made here once: handles, the description's bounds, purge bits, the receive queue, and reads
// and writes against their time-outs. Each backend says how its link waits for bytes, sends
// them, resets and purges, and what "gone" means for it. One thread at a time, like the layer
// above.
#pragma once

#include "FtdiDriver.h"
#include "HandleTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ftdi {

// A D2XX time-out (0: none), counted from its construction, as the time-out of each wait
// until it has run out.
class Deadline {
public:
    explicit Deadline(std::uint32_t ms);

    // For one libusb transfer: empty once the time is up; 0, libusb's "for ever", when there is
    // no time-out.
    [[nodiscard]] std::optional<unsigned> transferTimeout() const;
    // For poll(): -1 waits for ever; 0 once the time is up still lets poll() look once.
    [[nodiscard]] int pollTimeout() const;

private:
    [[nodiscard]] std::chrono::milliseconds left() const;

    bool unlimited_;
    std::chrono::steady_clock::time_point end_;
};

// One open link to the bridge, behind one handle.
class Link {
public:
    // What one wait for bytes, or one attempt to send some, came to.
    struct Step {
        Status status = Ok;    // not Ok: the call ends with this status
        bool timedOut = false; // the time-out has run out: the call ends with what it has
        std::size_t sent = 0;  // bytes that went out
    };

    virtual ~Link() = default;

    // False once the device has gone; may ask the far end rather than only remember.
    [[nodiscard]] virtual bool alive() = 0;
    // Fetches what arrived meanwhile, for getQueueStatus; not Ok is that call's status.
    virtual Status updateQueue() = 0;
    // Before a read of wanted bytes waits for any: not Ok ends the read with that status and
    // nothing handed out.
    virtual Status beginRead(std::size_t wanted) = 0;
    // Waits once for bytes, no longer than the deadline, and adds them to the queue.
    virtual Step receive(const Deadline& deadline, std::size_t wanted) = 0;
    // Sends what it can of the bytes, waiting no longer than the deadline.
    virtual Step send(std::span<const std::uint8_t> bytes, const Deadline& deadline) = 0;
    virtual Status reset() = 0;
    virtual Status purge(bool receiveSide, bool transmitSide) = 0;

    std::deque<std::uint8_t> received;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    bool gone = false; // set by the link when it finds the device gone
};

class LinkDriver : public Driver {
public:
    LinkDriver() = default;
    LinkDriver(const LinkDriver&) = delete;
    LinkDriver& operator=(const LinkDriver&) = delete;

    Status describeDevice(std::uint32_t index, std::string& description) final;
    Status open(int index, Handle* handle) final;
    Status close(Handle handle) final;
    Status resetDevice(Handle handle) final;
    Status purge(Handle handle, std::uint32_t mask) final;
    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) final;
    Status getQueueStatus(Handle handle, std::uint32_t* rxBytes) final;
    Status write(Handle handle, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) final;
    Status read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read) final;

    [[nodiscard]] OpenProblemReport openProblem() const final { return openProblem_; }

protected:
    // For describeDevice: the buffer arrives zeroed, and its last byte ends the text whatever
    // the backend writes there.
    virtual Status describeInto(std::uint32_t index,
                                std::span<char, DescriptionCapacity> description) = 0;
    // Sets link only on success. The open problem starts out as None for each open.
    virtual Status openLink(int index, std::unique_ptr<Link>& link) = 0;

    Handle addLink(std::unique_ptr<Link> link);
    // Records why an open failed and returns its status.
    Status refuseOpen(Status status, OpenProblem kind, std::string detail);
    // A link whose device has gone holds nothing.
    [[nodiscard]] bool holdsLiveLink();

private:
    [[nodiscard]] Link* find(Handle handle);
    // The checks a read and a write start with; *done is 0 from the first on, link set when Ok.
    Status transferTarget(Handle handle, const void* buffer, std::uint32_t count,
                          std::uint32_t* done, Link*& link);

    HandleTable<std::unique_ptr<Link>> links_;
    OpenProblemReport openProblem_;
};

} // namespace ftdi
