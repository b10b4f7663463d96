// The virtual cable inside the test's own process, on a virtual clock: the updater's link layer
// (the D2XX behaviour the socket cable and libftdi1 share) over a bridge whose far end is the
// simulator's device model itself. Nothing waits in real time, so a whole update with its two
// pauses and the 43-second flash takes a few milliseconds, and the same inputs give the same
// run every time.
//
// The bridge holds at most one FIFO of bytes for the device, which takes them a USB packet at a
// time; a write returns once its bytes are in the FIFO. What the FIFO holds when the cable comes
// out never reaches the device, though the write that handed it over reported it written.
// The device's answers reach the host's receive queue at once. The log is the simulator's own
// format, so the simulator's log reader judges it.
#pragma once

#include "DeviceModel.h"
#include "EventLog.h"
#include "FtdiDriver.h"
#include "MessagePump.h"
#include "VirtualClockPump.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

class BridgeLink;
class InProcessDriver;

class InProcessCable : private sim::DeviceHost {
public:
    using Clock = MessagePump::Clock;

    // As large as the socket cable's buffers, which stand for the bridge's FIFO.
    static constexpr std::size_t FifoBytes = 4096;
    // The device takes one full-speed USB packet every 64 us: about 1 MB/s.
    static constexpr std::size_t PacketBytes = 64;
    static constexpr std::chrono::microseconds PacketTime{64};

    explicit InProcessCable(VirtualClock& clock);
    ~InProcessCable() override;
    InProcessCable(const InProcessCable&) = delete;
    InProcessCable& operator=(const InProcessCable&) = delete;

    // The backend for D2XXUnit; it must not outlive the cable.
    [[nodiscard]] std::shared_ptr<ftdi::Driver> makeDriver();

    [[nodiscard]] sim::DeviceModel& device() { return device_; }
    [[nodiscard]] Clock::time_point now() const { return clock_.now(); }
    // The log's clock: seconds since the cable was made.
    [[nodiscard]] double seconds() const;
    [[nodiscard]] std::string logText() const { return logText_.str(); }

    [[nodiscard]] bool plugged() const { return plugged_; }
    // The cable comes out (the device and the bridge lose each other) or goes back in.
    void pull(const std::string& why);
    void plug();
    // Things that happen at a moment, whatever the updater is doing then, even inside a call.
    void pullAt(Clock::time_point at, std::string why);
    void plugAt(Clock::time_point at);
    void pressFuncAt(Clock::time_point at);

    // When something next happens on the device's side of the cable.
    [[nodiscard]] std::optional<Clock::time_point> nextEvent() const;
    // Lets virtual time run to `until`, doing on the way what falls due.
    void runUntil(Clock::time_point until);

    // What crossed, counted on both sides.
    struct Counts {
        std::uint64_t hostWrote = 0;  // bytes writes reported written
        std::uint64_t deviceRead = 0; // bytes the device read
        std::uint64_t lostInFifo = 0; // bytes the FIFO held when the cable came out
        int pulls = 0;
        int plugs = 0;
        std::optional<Clock::time_point> firstPull;
        std::optional<Clock::time_point> firstPlug; // after a pull
    };
    [[nodiscard]] const Counts& counts() const { return counts_; }
    // When the host's cumulative written count, or the device's read count, first reached a
    // number; filled only for the marks asked for before the run.
    void markHostWrote(std::uint64_t count) { hostMarks_.push_back({count, {}}); }
    void markDeviceRead(std::uint64_t count) { deviceMarks_.push_back({count, {}}); }
    [[nodiscard]] std::optional<Clock::time_point> hostWroteAt(std::uint64_t count) const;
    [[nodiscard]] std::optional<Clock::time_point> deviceReadAt(std::uint64_t count) const;

private:
    friend class BridgeLink;
    friend class InProcessDriver;

    struct Mark {
        std::uint64_t count;
        std::optional<Clock::time_point> at;
    };

    void transmit(std::span<const std::uint8_t> bytes) override;
    void note(std::string_view text) override;
    void pullCable() override;
    void holdReading(double seconds) override;

    [[nodiscard]] Clock::time_point fromSeconds(double seconds) const;
    void deliverPacket();
    void reached(std::vector<Mark>& marks, std::uint64_t count);
    // Bytes a write hands over; returns how many fit.
    std::size_t take(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool holds(std::uint64_t connection) const
    {
        return plugged_ && connection == connection_;
    }

    VirtualClock& clock_;
    Clock::time_point origin_;
    std::ostringstream logText_;
    sim::EventLog log_;
    sim::DeviceModel device_;

    bool plugged_ = true;
    // A new number at each pull: links of an older one are dead.
    std::uint64_t connection_ = 1;
    BridgeLink* live_ = nullptr;
    std::deque<std::uint8_t> fifo_;
    std::optional<Clock::time_point> nextPacket_;
    bool insideDevice_ = false;
    bool lostWhileInside_ = false;

    std::optional<Clock::time_point> pullAt_;
    std::string pullWhy_;
    std::optional<Clock::time_point> plugAt_;
    std::optional<Clock::time_point> funcAt_;

    Counts counts_;
    std::vector<Mark> hostMarks_;
    std::vector<Mark> deviceMarks_;
};
