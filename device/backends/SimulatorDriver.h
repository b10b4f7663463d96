// The virtual cable: a backend that reaches virerora-sim, the simulated device, through a
// stream socket carrying the raw serial bytes both ways (a Unix socket, or TCP on the
// loopback), and gives it the D2XX behaviour the USB layer relies on from the bridge. The
// socket's buffers are kept as small as the bridge's FIFO, so a device that stops reading makes
// writes time out short here too.
#pragma once

#include "Address.h"
#include "LinkDriver.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ftdi {

// Where the simulator listens unless told otherwise (cable::DefaultSocketPath, the rule the
// simulator itself follows).
[[nodiscard]] std::string DefaultSimulatorSocket();

// The simulator is "plugged in" while it listens and takes one connection. Choices where D2XX
// leaves one:
// - at a Unix path, the one device is listed while the path is a socket, whether or not it
//   will take us; over TCP, while this driver holds a live connection or a trial connection
//   succeeds (a port has no file to look at, and nothing listens while unplugged);
// - open refuses (3) while this driver holds a live connection, and when the simulator turns
//   the connection away (backlog full, or closed at once because it already serves someone
//   else); a path that is missing or no socket, or a port nobody listens on, is no device (2);
// - open problems: a socket file nobody listens on (the simulator is not running) is Failed, a
//   simulator busy with someone else is Busy, a socket we may not use is NoPermission; our own
//   live connection is None, as the caller already has its handle;
// - once the peer has gone, the queue status, writes, purges, resets and time-outs fail with
//   4. Bytes that arrived before it went are not lost: a read still hands them out, with
//   status 4 when they fall short of the count;
// - purge bits other than 1 and 2: 6.
class SimulatorDriver : public LinkDriver {
public:
    explicit SimulatorDriver(cable::Address address);

    [[nodiscard]] std::string name() const override { return "simulator"; }
    Status countDevices(std::uint32_t& count) override;
    [[nodiscard]] const cable::Address& address() const { return address_; }

private:
    [[nodiscard]] bool pluggedIn();

    Status describeInto(std::uint32_t index,
                        std::span<char, DescriptionCapacity> description) override;
    Status openLink(int index, std::unique_ptr<Link>& link) override;

    cable::Address address_;
};

} // namespace ftdi
