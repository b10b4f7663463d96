/*
 * Routes writes and reads through target() by hand, since the header's forward() would answer an
 * unknown handle without zeroing the caller's byte count.
 */
#include "ForwardingDriver.h"

namespace ftdi {

Status ForwardingDriver::write(Handle handle, const void* buffer, std::uint32_t count,
                               std::uint32_t* written)
{
    const std::optional<Target> to = target(handle);
    if (!to) {
        if (written)
            *written = 0;
        return InvalidHandle;
    }
    return to->driver->write(to->handle, buffer, count, written);
}

Status ForwardingDriver::read(Handle handle, void* buffer, std::uint32_t count, std::uint32_t* read)
{
    const std::optional<Target> to = target(handle);
    if (!to) {
        if (read)
            *read = 0;
        return InvalidHandle;
    }
    // The backend gets the caller's own count pointer, null or not, so from here it alone sets the
    // count.
    return to->driver->read(to->handle, buffer, count, read);
}

} // namespace ftdi
