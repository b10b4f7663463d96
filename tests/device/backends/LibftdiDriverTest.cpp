// The libftdi1 backend: its pure pieces (modem-status stripping, status mapping, open failure
// causes) as tables, and its behaviour on a machine without an FTDI device, where libusb may
// not even start.
#include "backends/LibftdiDriver.h"
#include "ListingChecks.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using ftdi::OpenProblem;
using ftdi::libftdi::ClassifyOpenFailure;
using ftdi::libftdi::OpenFailure;
using ftdi::libftdi::StatusForUsbError;
using ftdi::libftdi::StripModemStatus;
using Bytes = std::vector<std::uint8_t>;

// Two modem-status bytes as an idle FT232 sends them.
constexpr std::uint8_t S0 = 0x31;
constexpr std::uint8_t S1 = 0x60;

// A transfer made of packets, each status + payload. Only the last packet may be short: a short
// packet ends a USB transfer.
Bytes Transfer(const std::vector<Bytes>& payloads)
{
    // Transfer({{1, 2}, {3, 4}, {5}}) gives S0 S1 1 2, S0 S1 3 4, S0 S1 5: 11 bytes, which a
    // packet size of 4 cuts into 4, 4 and 3. The payload sizes have to match the packet size the
    // case passes on, or the status pairs land in the wrong places.
    Bytes transfer;
    for (const auto& payload : payloads) {
        // An empty payload still gets its status pair, so Transfer({{}}) is two bytes long, unlike
        // a zero-length transfer.
        transfer.push_back(S0);
        transfer.push_back(S1);
        transfer.insert(transfer.end(), payload.begin(), payload.end());
    }
    return transfer;
}

// Counts up from first and wraps at 256: Sequence(510, 0) runs 0 to 255 and then 0 to 253.
Bytes Sequence(std::size_t n, std::uint8_t first)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

TEST(StripModemStatus, shouldKeepOnlyTheSerialDataOfEveryPacket)
{
    struct Case {
        const char* name;
        Bytes transfer;
        std::size_t packetSize;
        Bytes expected;
    };
    // 62 bytes of data and two of status fill a 64-byte packet exactly; in the same way 510 fill
    // one of 512.
    const Bytes full62 = Sequence(62, 0);
    // The values 100 to 109 do not occur in full62, so a byte that is lost or moved at the packet
    // boundary shows in the comparison.
    const Bytes tail = Sequence(10, 100);
    Bytes fullThenTail = full62;
    fullThenTail.insert(fullThenTail.end(), tail.begin(), tail.end());

    // In the row whose status bytes equal data, the seven bytes split into "xyxy" and "xyz";
    // dropping the first two of each leaves "xy" and "z". A filter that looked for status values
    // instead of positions would fail there.
    const std::vector<Case> cases = {
        {"zero-length transfer", {}, 64, {}},
        {"status-only packet", Transfer({{}}), 64, {}},
        {"short packet", Transfer({{'a', 'b', 'c'}}), 64, {'a', 'b', 'c'}},
        {"full packet", Transfer({full62}), 64, full62},
        {"full packet, short last packet", Transfer({full62, tail}), 64, fullThenTail},
        {"several full packets and a short one",
         Transfer({{1, 2}, {3, 4}, {5}}),
         4,
         {1, 2, 3, 4, 5}},
        {"data, then a status-only packet", Transfer({{1, 2}, {}}), 4, {1, 2}},
        // Status bytes that look like data must go too: only the position counts.
        {"status bytes equal to data", {'x', 'y', 'x', 'y', 'x', 'y', 'z'}, 4, {'x', 'y', 'z'}},
        {"packet cut after one status byte", {S0}, 64, {}},
        {"high-speed packet size", Transfer({Sequence(510, 0), {9}}), 512,
         [] {
             // The transfer for this row is 512 + 3 = 515 bytes and must come down to these 511.
             Bytes b = Sequence(510, 0);
             b.push_back(9);
             return b;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripModemStatus(c.transfer, c.packetSize), c.expected) << c.name;
}

TEST(StatusForUsbError, shouldMapLibusbErrorsToD2xxStatuses)
{
    struct Case {
        // Not just an error code: libusb calls return zero or a positive count on success and a
        // negative value on failure.
        int error;
        ftdi::Status status;
    };
    // The row with -1234 is no libusb code and pins the fallback to IoError. ACCESS and BUSY give
    // the same status, so the status alone cannot tell the user which it was; ClassifyOpenFailure
    // adds that.
    const std::vector<Case> cases = {
        {LIBUSB_SUCCESS, ftdi::Ok},
        {5, ftdi::Ok}, // a byte count
        {LIBUSB_ERROR_IO, ftdi::IoError},
        {LIBUSB_ERROR_PIPE, ftdi::IoError},
        {LIBUSB_ERROR_OVERFLOW, ftdi::IoError},
        {LIBUSB_ERROR_NO_DEVICE, ftdi::IoError},
        {LIBUSB_ERROR_TIMEOUT, ftdi::IoError},
        {LIBUSB_ERROR_INTERRUPTED, ftdi::IoError},
        {LIBUSB_ERROR_NOT_SUPPORTED, ftdi::IoError},
        {LIBUSB_ERROR_OTHER, ftdi::IoError},
        {-1234, ftdi::IoError},
        {LIBUSB_ERROR_NOT_FOUND, ftdi::DeviceNotFound},
        {LIBUSB_ERROR_ACCESS, ftdi::DeviceNotOpened},
        {LIBUSB_ERROR_BUSY, ftdi::DeviceNotOpened},
        {LIBUSB_ERROR_NO_MEM, ftdi::InsufficientResources},
        {LIBUSB_ERROR_INVALID_PARAM, ftdi::InvalidParameter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusForUsbError(c.error), c.status) << "libusb error " << c.error;
}

TEST(ClassifyOpenFailure, shouldTellPermissionFromBusyFromBroken)
{
    struct Case {
        int openResult; // ftdi_usb_open_dev
        // Decides between the two -4 rows, where the result alone is ambiguous. The -8 row means
        // missing permission even with this false.
        bool nodeDenied;
        OpenFailure expected;
    };
    const std::vector<Case> cases = {
        {-4, true, {ftdi::DeviceNotOpened, OpenProblem::NoPermission}},  // libusb_open refused
        {-4, false, {ftdi::DeviceNotOpened, OpenProblem::Failed}},       // ... for another cause
        {-8, false, {ftdi::DeviceNotOpened, OpenProblem::NoPermission}}, // detach not permitted
        {-5, false, {ftdi::DeviceNotOpened, OpenProblem::Busy}},         // claim refused
        {-3, false, {ftdi::DeviceNotOpened, OpenProblem::Busy}},         // configuration taken
        {-6, false, {ftdi::DeviceNotOpened, OpenProblem::Failed}},       // reset failed
        {-7, false, {ftdi::DeviceNotOpened, OpenProblem::Failed}},       // baud rate failed
        {-12, false, {ftdi::DeviceNotOpened, OpenProblem::Failed}},      // configuration unread
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOpenFailure(c.openResult, c.nodeDenied), c.expected)
            << "result " << c.openResult << (c.nodeDenied ? ", node denied" : "");
}

// This machine has no FTDI device; in a container libusb may not even start. Either way the
// backend must answer with sane statuses.
class LibftdiWithoutDevice : public ::testing::Test {
protected:
    // A failed count ends the set-up and GoogleTest then leaves out the test body. With a real
    // device plugged in the bodies are skipped too, since they expect index 0 to be empty and
    // would open the hardware.
    void SetUp() override
    {
        std::uint32_t count = 1234;
        ASSERT_EQ(driver.countDevices(count), ftdi::Ok);
        if (count != 0)
            GTEST_SKIP() << count << " FTDI device(s) plugged in";
    }

    ftdi::LibftdiDriver driver;
    // Non-zero and never returned by open, so it serves both as an unknown handle and as a marker
    // that shows whether an output was written.
    const ftdi::Handle bogus = reinterpret_cast<ftdi::Handle>(std::uintptr_t{0xBAD});
};

TEST_F(LibftdiWithoutDevice, shouldFindNothingToOpenOrDescribe)
{
    ftdi::Handle handle = bogus;
    EXPECT_EQ(driver.open(0, &handle), ftdi::DeviceNotFound);
    EXPECT_EQ(driver.open(-1, &handle), ftdi::DeviceNotFound);
    EXPECT_EQ(handle, bogus) << "open writes the handle only on success";
    // An absent device is no open problem: the status says it all, and neither a kind nor a detail
    // may be left for the user.
    EXPECT_EQ(driver.openProblem().kind, OpenProblem::None);
    EXPECT_EQ(driver.openProblem().detail, "");

    // Unlike the handle above, the description is cleared on failure, so the old text must not
    // survive.
    std::string description = "stale";
    EXPECT_EQ(driver.describeDevice(0, description), ftdi::DeviceNotFound);
    EXPECT_EQ(description, "");
}

TEST_F(LibftdiWithoutDevice, shouldRefuseHandlesItNeverGaveOut)
{
    std::array<std::uint8_t, 16> buffer{};
    // The null handle and a non-null unknown one must be refused alike.
    for (const ftdi::Handle handle : {ftdi::Handle{}, bogus}) {
        EXPECT_EQ(driver.close(handle), ftdi::InvalidHandle);
        EXPECT_EQ(driver.resetDevice(handle), ftdi::InvalidHandle);
        EXPECT_EQ(driver.purge(handle, ftdi::PurgeRx), ftdi::InvalidHandle);
        EXPECT_EQ(driver.setTimeouts(handle, 500, 500), ftdi::InvalidHandle);
        std::uint32_t queued = 77;
        EXPECT_EQ(driver.getQueueStatus(handle, &queued), ftdi::InvalidHandle);
        // A refused queue query leaves its output alone, whereas write and read below set theirs
        // to 0, so a caller that adds up the counts adds nothing.
        EXPECT_EQ(queued, 77u);
        std::uint32_t written = 77;
        EXPECT_EQ(driver.write(handle, buffer.data(), 8, &written), ftdi::InvalidHandle);
        EXPECT_EQ(written, 0u);
        std::uint32_t read = 77;
        EXPECT_EQ(driver.read(handle, buffer.data(), 16, &read), ftdi::InvalidHandle);
        EXPECT_EQ(read, 0u);
    }
}

TEST_F(LibftdiWithoutDevice, shouldDescribeNoDeviceAtAnyIndex)
{
    // With no devices, index 0 is already past the end; the helper also tries 1 and the largest
    // 32-bit index.
    ExpectNothingDescribedPast(driver, 0);
}

} // namespace
