// Two backends as one: the first opens when it can, the second when only it can. On Linux
// FTDI's library cannot open a device while the kernel's serial driver holds it, which libftdi1
// can, so the library comes first and libftdi1 covers for it.
#pragma once

#include "ForwardingDriver.h"
#include "HandleTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ftdi {

// - Handles are the composite's own, each remembered with the backend that opened it; every
//   call on a handle goes to that backend, whatever the other one hands out.
// - Listing goes to the backend of the last successful open, the first before any.
// - A failed open reports the second backend's status and problem when it found the device,
//   else the first's.
class FallbackDriver : public ForwardingDriver {
public:
    // One line for the user's log each time the backend serving the device changes.
    using Log = std::function<void(const std::string& line)>;

    FallbackDriver(std::shared_ptr<Driver> first, std::shared_ptr<Driver> second, Log log);

    [[nodiscard]] std::string name() const override;

    Status countDevices(std::uint32_t& count) override;
    Status describeDevice(std::uint32_t index, std::string& description) override;
    Status open(int index, Handle* handle) override;
    Status close(Handle handle) override;

    [[nodiscard]] OpenProblemReport openProblem() const override { return openProblem_; }

private:
    [[nodiscard]] std::optional<Target> target(Handle handle) override;

    Handle give(Driver& backend, Handle inner, const std::string& why);
    // The backend that answers listings.
    [[nodiscard]] Driver& lister();

    std::shared_ptr<Driver> first_;
    std::shared_ptr<Driver> second_;
    Log log_;
    Driver* serving_ = nullptr;
    HandleTable<Target> routes_;
    OpenProblemReport openProblem_;
};

} // namespace ftdi
