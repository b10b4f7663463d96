/*
 * Joins the updater's driver interface to a simulated device inside one process, on a virtual
 * clock. The driver hands out one link at a time, and that link waits by calling runUntil(), which
 * moves the clock from event to event: planned pulls and plugs, packets due, and the device's own
 * deadlines. Written bytes pass through a FIFO and reach the device packet by packet, while its
 * answers go through transmit() straight into the live link's receive buffer. Pulling the cable
 * moves the connection number on, so a link opened earlier cannot come back to life after a
 * replug.
 */
#include "InProcessCable.h"

#include "LinkDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr char Description[] = "Virerora simulator";
// A read without a time-out waits at most this long here; nothing in the updater asks for one,
// and one that did must not spin the test for ever.
constexpr std::chrono::minutes UnlimitedRead{10};

} // namespace

// One connection over the cable, as the link layer sees it. It waits by letting the cable's
// virtual time run, so the updater's time-outs pass without real waiting.
class BridgeLink final : public ftdi::Link {
public:
    BridgeLink(InProcessCable& cable, std::uint64_t connection)
        : cable_(cable)
        , connection_(connection)
    {
    }
    // Only the link that is still current clears the pointer. After a pull and a new open, the old
    // link may be destroyed later, and must not cut off its successor. The cable has to outlive
    // its links, since this reads it.
    ~BridgeLink() override
    {
        if (cable_.live_ == this)
            cable_.live_ = nullptr;
    }
    BridgeLink(const BridgeLink&) = delete;
    BridgeLink& operator=(const BridgeLink&) = delete;

    bool alive() override
    {
        if (!gone)
            gone = !cable_.holds(connection_);
        return !gone;
    }

    ftdi::Status updateQueue() override { return alive() ? ftdi::Ok : ftdi::IoError; }

    ftdi::Status beginRead(std::size_t) override
    {
        // The end is fixed once per read, so however many steps receive() takes, they share one
        // time-out. A time-out of 0 stands for no limit.
        readEnd_ = cable_.now() +
                   (readTimeoutMs == 0
                        ? std::chrono::duration_cast<InProcessCable::Clock::duration>(UnlimitedRead)
                        : std::chrono::milliseconds(readTimeoutMs));
        return ftdi::Ok;
    }

    Step receive(const ftdi::Deadline&, std::size_t) override
    {
        if (!alive())
            return {};
        // Steps to the next event or to the end of the read, whichever comes first. With a read
        // begun at 2.0 s and a 300 ms time-out, an event at 2.1 s gives an empty step at that
        // moment, while one at 2.3 s or later ends in a time-out at 2.3 s.
        const auto next = cable_.nextEvent();
        if (!next || *next >= readEnd_) {
            cable_.runUntil(readEnd_);
            return {.timedOut = true};
        }
        cable_.runUntil(*next);
        return {};
    }

    // The device here never stops reading, so a full FIFO empties within a packet's time and
    // the write time-out never comes into play.
    Step send(std::span<const std::uint8_t> bytes, const ftdi::Deadline&) override
    {
        if (!alive())
            return {.status = ftdi::IoError};
        const std::size_t taken = cable_.take(bytes);
        // A partial write is reported at once. Only when the FIFO has no room does time run on, to
        // the next event, which is at the latest the packet that makes room.
        if (taken > 0)
            return {.sent = taken};
        if (const auto next = cable_.nextEvent())
            cable_.runUntil(*next);
        return {};
    }

    ftdi::Status reset() override { return purge(true, true); }

    ftdi::Status purge(bool receiveSide, bool) override
    {
        // As on the socket cable: what a write handed over already sits with the device.
        if (receiveSide)
            received.clear();
        return alive() ? ftdi::Ok : ftdi::IoError;
    }

private:
    InProcessCable& cable_;
    std::uint64_t connection_;
    InProcessCable::Clock::time_point readEnd_;
};

// The cable as a backend: one device while the cable is plugged in, opened once at a time.
class InProcessDriver final : public ftdi::LinkDriver {
public:
    explicit InProcessDriver(InProcessCable& cable)
        : cable_(cable)
    {
    }

    [[nodiscard]] std::string name() const override { return "in-process cable"; }

    ftdi::Status countDevices(std::uint32_t& count) override
    {
        count = cable_.plugged() ? 1 : 0;
        return ftdi::Ok;
    }

private:
    ftdi::Status describeInto(std::uint32_t index,
                              std::span<char, ftdi::DescriptionCapacity> description) override
    {
        if (index != 0 || !cable_.plugged())
            return ftdi::DeviceNotFound;
        // The size includes the terminating null, 19 bytes in all.
        std::memcpy(description.data(), Description, sizeof Description);
        return ftdi::Ok;
    }

    ftdi::Status openLink(int index, std::unique_ptr<ftdi::Link>& link) override
    {
        if (index != 0 || !cable_.plugged())
            return ftdi::DeviceNotFound;
        if (holdsLiveLink())
            return refuseOpen(ftdi::DeviceNotOpened, ftdi::OpenProblem::None,
                              "The cable is already open in this program.");
        auto bridge = std::make_unique<BridgeLink>(cable_, cable_.connection_);
        // The cable only observes the link; the caller owns it. The pointer is cleared by pull()
        // or by the link's destructor.
        cable_.live_ = bridge.get();
        cable_.log_.event(cable_.seconds(), "connected");
        link = std::move(bridge);
        return ftdi::Ok;
    }

    InProcessCable& cable_;
};

InProcessCable::InProcessCable(VirtualClock& clock)
    : clock_(clock)
    , origin_(clock.now())
    , log_(&logText_)
    , device_(*this)
{
    // A fixed seed keeps runs repeatable.
    device_.seedRandom(1);
    log_.event(0, "in-process cable, plugged");
}

InProcessCable::~InProcessCable() = default;

std::shared_ptr<ftdi::Driver> InProcessCable::makeDriver()
{
    return std::make_shared<InProcessDriver>(*this);
}

double InProcessCable::seconds() const
{
    return std::chrono::duration<double>(clock_.now() - origin_).count();
}

// For example, 1.5 s becomes 1,500,000,001 ns after the origin. Were it rounded down, seconds()
// could read just short of the deadline, and runUntil() would meet the same deadline again without
// the device acting.
InProcessCable::Clock::time_point InProcessCable::fromSeconds(double seconds) const
{
    // Rounded up, so that the device finds the moment it asked for already reached.
    const auto ns = static_cast<std::int64_t>(std::ceil(seconds * 1e9)) + 1;
    return origin_ + std::chrono::nanoseconds(ns);
}

// Pulling a cable that is already out changes nothing. Bytes still in the FIFO count as lost, and
// their pending packet is dropped with them.
void InProcessCable::pull(const std::string& why)
{
    if (!plugged_)
        return;
    plugged_ = false;
    ++connection_;
    live_ = nullptr;
    ++counts_.pulls;
    if (!counts_.firstPull)
        counts_.firstPull = now();
    counts_.lostInFifo += fifo_.size();
    fifo_.clear();
    nextPacket_.reset();
    log_.event(seconds(), "unplugged: " + why);
    // The device is told once it has finished what it is doing.
    if (insideDevice_)
        lostWhileInside_ = true;
    else
        device_.connectionLost(seconds(), why);
}

void InProcessCable::plug()
{
    if (plugged_)
        return;
    plugged_ = true;
    ++counts_.plugs;
    if (!counts_.firstPlug)
        counts_.firstPlug = now();
    log_.event(seconds(), "plugged");
}

// Holds a single moment, so a second call replaces the first. The pull happens when runUntil()
// gets there; a moment already past takes effect on the next run, at the current time.
void InProcessCable::pullAt(Clock::time_point at, std::string why)
{
    pullAt_ = at;
    pullWhy_ = std::move(why);
}

void InProcessCable::plugAt(Clock::time_point at)
{
    plugAt_ = at;
}

void InProcessCable::pressFuncAt(Clock::time_point at)
{
    funcAt_ = at;
}

std::optional<InProcessCable::Clock::time_point> InProcessCable::nextEvent() const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&next](std::optional<Clock::time_point> at) {
        if (at && (!next || *at < *next))
            next = at;
    };
    consider(pullAt_);
    consider(plugAt_);
    consider(funcAt_);
    consider(nextPacket_);
    if (const auto deadline = device_.nextDeadline())
        consider(fromSeconds(*deadline));
    return next;
}

// Handles events up to and including the given moment, then leaves the clock there. The clock is
// never turned back for an overdue event.
void InProcessCable::runUntil(Clock::time_point until)
{
    // Each event moves something on; a run that does not is a fault of this cable.
    for (int events = 0;; ++events) {
        if (events > 1000000)
            throw std::logic_error("the in-process cable does not move on");
        const auto next = nextEvent();
        if (!next || *next > until)
            break;
        if (*next > clock_.now())
            clock_.advance(*next - clock_.now());
        const auto due = [this](std::optional<Clock::time_point>& at) {
            if (!at || *at > clock_.now())
                return false;
            // Cleared before the action runs, because deliverPacket() sets the time of the next
            // packet itself.
            at.reset();
            return true;
        };
        // The pull goes first, so a packet due at the same moment is lost rather than delivered. A
        // pull and a plug at one moment leave the cable plugged, with a new connection number.
        if (due(pullAt_))
            pull(pullWhy_);
        if (due(plugAt_))
            plug();
        if (due(funcAt_))
            device_.pressFunc(seconds());
        if (due(nextPacket_))
            deliverPacket();
        if (const auto deadline = device_.nextDeadline();
            deadline && fromSeconds(*deadline) <= now())
            device_.advance(seconds());
    }
    if (until > clock_.now())
        clock_.advance(until - clock_.now());
}

std::size_t InProcessCable::take(std::span<const std::uint8_t> bytes)
{
    const std::size_t room = FifoBytes - fifo_.size();
    const std::size_t taken = std::min(room, bytes.size());
    if (taken == 0)
        return 0;
    // A FIFO that already holds bytes has its packet scheduled, and adding more must not postpone
    // it.
    if (fifo_.empty())
        nextPacket_ = now() + PacketTime;
    fifo_.insert(fifo_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    counts_.hostWrote += taken;
    reached(hostMarks_, counts_.hostWrote);
    return taken;
}

void InProcessCable::deliverPacket()
{
    std::vector<std::uint8_t> packet(
        fifo_.begin(),
        fifo_.begin() + static_cast<std::ptrdiff_t>(std::min(PacketBytes, fifo_.size())));
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(packet.size()));
    // An armed pull cuts the packet: the log shows only what the device read.
    std::size_t read = packet.size();
    if (const auto armed = device_.pullArmed(); armed && *armed < read)
        read = *armed;
    const double at = seconds();
    device_.advance(at);
    log_.received(at, std::span(packet).first(read));
    counts_.deviceRead += read;
    reached(deviceMarks_, counts_.deviceRead);
    // The device may pull the cable from within receive(). pull() then only sets a flag, and
    // connectionLost() follows once receive() has returned.
    insideDevice_ = true;
    device_.receive(packet, at);
    insideDevice_ = false;
    if (lostWhileInside_) {
        lostWhileInside_ = false;
        // The rest of the packet never reached the device either.
        counts_.lostInFifo += packet.size() - read;
        device_.connectionLost(seconds(), "cable pulled");
        return;
    }
    if (!fifo_.empty())
        nextPacket_ = now() + PacketTime;
}

void InProcessCable::reached(std::vector<Mark>& marks, std::uint64_t count)
{
    // Counts grow by whole blocks, so a mark at 100 is met when the count goes from 64 to 128. The
    // first time stays.
    for (Mark& mark : marks)
        if (!mark.at && count >= mark.count)
            mark.at = now();
}

// Empty both for a count without a mark and for one not yet reached.
std::optional<InProcessCable::Clock::time_point>
InProcessCable::hostWroteAt(std::uint64_t count) const
{
    for (const Mark& mark : hostMarks_)
        if (mark.count == count)
            return mark.at;
    return std::nullopt;
}

std::optional<InProcessCable::Clock::time_point>
InProcessCable::deviceReadAt(std::uint64_t count) const
{
    for (const Mark& mark : deviceMarks_)
        if (mark.count == count)
            return mark.at;
    return std::nullopt;
}

void InProcessCable::transmit(std::span<const std::uint8_t> bytes)
{
    log_.sent(seconds(), bytes);
    // Without a live link the bytes are dropped, not kept for the next connection.
    if (!plugged_ || !live_) {
        log_.event(seconds(), std::to_string(bytes.size()) + " bytes not sent: nobody connected");
        return;
    }
    live_->received.insert(live_->received.end(), bytes.begin(), bytes.end());
}

void InProcessCable::note(std::string_view text)
{
    log_.event(seconds(), text);
}

void InProcessCable::pullCable()
{
    pull("cable pulled");
}

void InProcessCable::holdReading(double seconds)
{
    if (nextPacket_)
        nextPacket_ = *nextPacket_ + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(seconds));
}
