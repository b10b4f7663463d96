/*
 * Holds the newest lines up to a fixed capacity and passes each added line to an optional
 * follower.
 */
#include "TraceMemory.h"

namespace record {

TraceMemory::TraceMemory(std::size_t capacity)
    : capacity_(capacity)
{
}

void TraceMemory::Add(const QString& line)
{
    const std::lock_guard lock(mutex_);
    // Called under the lock, so a follower must not call back into this object; it gets lines even
    // at capacity 0.
    if (follower_)
        follower_(line);
    if (capacity_ == 0)
        return;
    if (lines_.size() == capacity_) {
        lines_.pop_front();
        ++dropped_;
    }
    lines_.push_back(line);
}

QStringList TraceMemory::Lines() const
{
    const std::lock_guard lock(mutex_);
    return QStringList(lines_.begin(), lines_.end());
}

std::size_t TraceMemory::Dropped() const
{
    const std::lock_guard lock(mutex_);
    return dropped_;
}

void TraceMemory::Follow(Follower follower)
{
    const std::lock_guard lock(mutex_);
    // Replay and hand-over share one lock, so no line added meanwhile is missed or sent twice.
    follower_ = std::move(follower);
    if (follower_)
        for (const QString& line : lines_)
            follower_(line);
}

} // namespace record
