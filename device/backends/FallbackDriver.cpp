#include "FallbackDriver.h"

#include <utility>

namespace ftdi {

FallbackDriver::FallbackDriver(std::shared_ptr<Driver> first, std::shared_ptr<Driver> second,
                               Log log)
    : first_(std::move(first))
    , second_(std::move(second))
    , log_(std::move(log))
{
}

std::string FallbackDriver::name() const
{
    return first_->name() + "+" + second_->name();
}

Handle FallbackDriver::give(Driver& backend, Handle inner, const std::string& why)
{
    if (serving_ != &backend) {
        serving_ = &backend;
        if (log_)
            log_(backend.name() + " serves the device" + why);
    }
    return routes_.add(Target{&backend, inner});
}

Driver& FallbackDriver::lister()
{
    return serving_ ? *serving_ : *first_;
}

Status FallbackDriver::countDevices(std::uint32_t& count)
{
    return lister().countDevices(count);
}

Status FallbackDriver::describeDevice(std::uint32_t index, std::string& description)
{
    return lister().describeDevice(index, description);
}

Status FallbackDriver::open(int index, Handle* handle)
{
    if (!handle)
        return InvalidParameter;
    openProblem_ = {};
    Handle inner{};
    const Status first = first_->open(index, &inner);
    if (first == Ok) {
        *handle = give(*first_, inner, {});
        return Ok;
    }
    const OpenProblemReport firstProblem = first_->openProblem();
    const Status second = second_->open(index, &inner);
    if (second == Ok) {
        std::string why =
            "; " + first_->name() + " could not open it (status " + std::to_string(first) + ")";
        if (!firstProblem.detail.empty())
            why += ": " + firstProblem.detail;
        *handle = give(*second_, inner, why);
        return Ok;
    }
    // The second backend says more about a device it found, such as who holds it.
    const OpenProblemReport secondProblem = second_->openProblem();
    openProblem_ = secondProblem.kind != OpenProblem::None ? secondProblem : firstProblem;
    return second != DeviceNotFound ? second : first;
}

Status FallbackDriver::close(Handle handle)
{
    // The caller lets go of the handle whatever the backend answers.
    const auto route = routes_.take(handle);
    return route ? route->driver->close(route->handle) : InvalidHandle;
}

std::optional<ForwardingDriver::Target> FallbackDriver::target(Handle handle)
{
    const Target* route = routes_.find(handle);
    return route ? std::optional(*route) : std::nullopt;
}

} // namespace ftdi
