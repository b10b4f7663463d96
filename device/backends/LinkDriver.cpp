/*
 * Carries out handle-based device calls on links that backends supply. Opening asks the backend
 * for a link and files it in a table; later calls look the link up by handle and stop with
 * InvalidHandle when there is none. Reads and writes build one Deadline and repeat single link
 * steps until the count is met, the time is up or a step fails. The link's queue outlives a read,
 * so surplus bytes wait for the next one.
 */
#include "LinkDriver.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ftdi {

using Clock = std::chrono::steady_clock;

// With ms 0 the end is already now, so both time-out getters must test unlimited_ before they use
// left().
Deadline::Deadline(std::uint32_t ms)
    : unlimited_(ms == 0)
    , end_(Clock::now() + std::chrono::milliseconds(ms))
{
}

std::chrono::milliseconds Deadline::left() const
{
    // Rounds up, so 0.3 ms left counts as 1 ms. Rounding down would give 0 and end a transfer's
    // wait before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    return std::max(left, std::chrono::milliseconds::zero());
}

std::optional<unsigned> Deadline::transferTimeout() const
{
    if (unlimited_)
        return 0u;
    const auto ms = left().count();
    // Zero must not be passed on as a number, because libusb would then wait without limit.
    if (ms <= 0)
        return std::nullopt;
    return static_cast<unsigned>(ms);
}

int Deadline::pollTimeout() const
{
    return unlimited_ ? -1 : static_cast<int>(left().count());
}

Link* LinkDriver::find(Handle handle)
{
    auto* entry = links_.find(handle);
    return entry ? entry->get() : nullptr;
}

Status LinkDriver::transferTarget(Handle handle, const void* buffer, std::uint32_t count,
                                  std::uint32_t* done, Link*& link)
{
    if (!done)
        return InvalidParameter;
    *done = 0;
    link = find(handle);
    if (!link)
        return InvalidHandle;
    // A null buffer is accepted for a count of 0, where nothing is copied.
    return !buffer && count > 0 ? InvalidParameter : Ok;
}

Handle LinkDriver::addLink(std::unique_ptr<Link> link)
{
    return links_.add(std::move(link));
}

Status LinkDriver::refuseOpen(Status status, OpenProblem kind, std::string detail)
{
    openProblem_ = {kind, std::move(detail)};
    return status;
}

bool LinkDriver::holdsLiveLink()
{
    return links_.any([](const std::unique_ptr<Link>& link) { return link->alive(); });
}

Status LinkDriver::describeDevice(std::uint32_t index, std::string& description)
{
    std::array<char, DescriptionCapacity> buffer{};
    const Status status = describeInto(index, buffer);
    // Bounds the string conversion below even if the backend filled the whole buffer.
    buffer.back() = '\0';
    description = status == Ok ? buffer.data() : "";
    return status;
}

Status LinkDriver::open(int index, Handle* handle)
{
    if (!handle)
        return InvalidParameter;
    // Cleared before the attempt, so a report from an earlier open cannot be taken for this one's.
    // The caller's handle is written only on success.
    openProblem_ = {};
    std::unique_ptr<Link> link;
    const Status status = openLink(index, link);
    if (status == Ok)
        *handle = addLink(std::move(link));
    return status;
}

Status LinkDriver::close(Handle handle)
{
    return links_.take(handle) ? Ok : InvalidHandle;
}

Status LinkDriver::resetDevice(Handle handle)
{
    Link* link = find(handle);
    return link ? link->reset() : InvalidHandle;
}

Status LinkDriver::purge(Handle handle, std::uint32_t mask)
{
    Link* link = find(handle);
    if (!link)
        return InvalidHandle;
    // One unknown bit refuses the whole mask before anything is purged. A mask of 0 passes and
    // reaches the link with both sides false.
    if ((mask & ~(PurgeRx | PurgeTx)) != 0)
        return InvalidParameter;
    return link->purge((mask & PurgeRx) != 0, (mask & PurgeTx) != 0);
}

Status LinkDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    Link* link = find(handle);
    if (!link)
        return InvalidHandle;
    if (!link->alive())
        return IoError;
    // Read and write copy these into a Deadline when they start, so a change counts from the next
    // call.
    link->readTimeoutMs = readMs;
    link->writeTimeoutMs = writeMs;
    return Ok;
}

Status LinkDriver::getQueueStatus(Handle handle, std::uint32_t* rxBytes)
{
    Link* link = find(handle);
    if (!link)
        return InvalidHandle;
    if (!rxBytes)
        return InvalidParameter;
    // On failure *rxBytes keeps its old value, even if bytes are queued.
    if (const Status status = link->updateQueue(); status != Ok)
        return status;
    *rxBytes = static_cast<std::uint32_t>(link->received.size());
    return Ok;
}

Status LinkDriver::write(Handle handle, const void* buffer, std::uint32_t count,
                         std::uint32_t* written)
{
    Link* link = nullptr;
    if (const Status status = transferTarget(handle, buffer, count, written, link); status != Ok)
        return status;
    if (!link->alive())
        return IoError;

    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // One deadline covers all steps, so a slow trickle of partial sends cannot stretch the call.
    const Deadline deadline(link->writeTimeoutMs);
    while (*written < count) {
        // Resumes after what went out: if 62 of 100 bytes were sent, the next span starts at byte
        // 62 and holds 38. The count is updated before the status is looked at, so it is right on
        // failure too.
        const Link::Step step = link->send(std::span(bytes + *written, count - *written), deadline);
        *written += static_cast<std::uint32_t>(step.sent);
        if (step.status != Ok)
            return step.status;
        // A time-out is no failure: the caller learns from the count what went out.
        if (step.timedOut)
            break;
    }
    return Ok;
}

Status LinkDriver::read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    Link* link = nullptr;
    if (const Status status = transferTarget(handle, buffer, count, read, link); status != Ok)
        return status;
    if (const Status status = link->beginRead(count); status != Ok)
        return status;

    Status status = Ok;
    const Deadline deadline(link->readTimeoutMs);
    // Bytes already queued may satisfy the read without any wait, and a link that has gone is not
    // waited on.
    while (!link->gone && link->received.size() < count) {
        const Link::Step step = link->receive(deadline, count);
        if (step.status != Ok) {
            status = step.status;
            break;
        }
        if (step.timedOut)
            break;
    }
    // Even after a failure the caller gets what had arrived.
    auto& received = link->received;
    // The queue may hold more than was asked for; the rest stays in it for the next read.
    const auto n = std::min<std::size_t>(count, received.size());
    std::copy_n(received.begin(), n, static_cast<std::uint8_t*>(buffer));
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
    *read = static_cast<std::uint32_t>(n);
    // With 6 of 10 bytes queued, a gone link gives those 6 and IoError, while a time-out gives the
    // same 6 and Ok.
    if (status == Ok && n < count && link->gone)
        return IoError;
    return status;
}

} // namespace ftdi
