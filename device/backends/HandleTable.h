// The handles a backend gives out: ids counted up from 1 and never given twice, so a handle
// passed after its close, or one that never was, finds nothing rather than another device.
#pragma once

#include "FtdiDriver.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace ftdi {

template <typename Entry> class HandleTable {
public:
    Handle add(Entry entry)
    {
        const std::uintptr_t id = nextId_++;
        entries_.emplace(id, std::move(entry));
        return reinterpret_cast<Handle>(id);
    }

    [[nodiscard]] Entry* find(Handle handle)
    {
        const auto it = entries_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == entries_.end() ? nullptr : &it->second;
    }

    // Takes the entry out of the table; nothing for a handle the table does not hold.
    std::optional<Entry> take(Handle handle)
    {
        const auto it = entries_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == entries_.end())
            return std::nullopt;
        std::optional<Entry> entry(std::move(it->second));
        entries_.erase(it);
        return entry;
    }

    template <typename Predicate> [[nodiscard]] bool any(Predicate predicate)
    {
        return std::any_of(entries_.begin(), entries_.end(),
                           [&predicate](auto& entry) { return predicate(entry.second); });
    }

private:
    std::map<std::uintptr_t, Entry> entries_;
    std::uintptr_t nextId_ = 1;
};

} // namespace ftdi
