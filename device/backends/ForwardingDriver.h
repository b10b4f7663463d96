// A driver built on other drivers: each call on an open handle goes on to the driver behind
// that handle, under that driver's own handle, so a composite or a wrapper writes only the
// calls it changes.
#pragma once

#include "FtdiDriver.h"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace ftdi {

class ForwardingDriver : public Driver {
public:
    Status close(Handle handle) override { return forward(handle, &Driver::close); }
    Status resetDevice(Handle handle) override { return forward(handle, &Driver::resetDevice); }
    Status purge(Handle handle, std::uint32_t mask) override
    {
        return forward(handle, &Driver::purge, mask);
    }
    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        return forward(handle, &Driver::setTimeouts, readMs, writeMs);
    }
    Status getQueueStatus(Handle handle, std::uint32_t* rxBytes) override
    {
        return forward(handle, &Driver::getQueueStatus, rxBytes);
    }
    // Both set their count to 0 for a handle that finds no driver, as the interface promises.
    Status write(Handle handle, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override;
    Status read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read) override;

protected:
    struct Target {
        Driver* driver;
        Handle handle;
    };

    // Where calls on this handle go; empty for a handle this driver does not know, which the
    // call answers with InvalidHandle.
    [[nodiscard]] virtual std::optional<Target> target(Handle handle) = 0;

private:
    template <typename... Args>
    Status forward(Handle handle, Status (Driver::*call)(Handle, Args...),
                   std::type_identity_t<Args>... args)
    {
        const std::optional<Target> to = target(handle);
        return to ? (to->driver->*call)(to->handle, args...) : InvalidHandle;
    }
};

} // namespace ftdi
