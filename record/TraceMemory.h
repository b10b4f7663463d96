// The support trace of the running program kept in memory, the newest lines only, so that a
// report can hold what led up to a failure whatever the logging rules say. Lines come from the
// window's thread and from the start-up probe's.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace record {

class TraceMemory {
public:
    static constexpr std::size_t DefaultCapacity = 5000;

    explicit TraceMemory(std::size_t capacity = DefaultCapacity);

    void Add(const QString& line);
    [[nodiscard]] QStringList Lines() const;
    // Lines that fell out at the front to keep the newest.
    [[nodiscard]] std::size_t Dropped() const;

    // Hands the follower the lines kept so far, then every line as it is added, in order, until
    // another follower (or none) replaces it.
    using Follower = std::function<void(const QString& line)>;
    void Follow(Follower follower);

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<QString> lines_;
    std::size_t dropped_ = 0;
    Follower follower_;
};

} // namespace record
