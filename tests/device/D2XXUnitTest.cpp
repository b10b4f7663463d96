// The USB layer: which failures reach an error box and with what words, and what each call
// leaves behind.
#include "D2XXUnit.h"

#include "DeviceFixture.h"

#include <functional>

using Call = FakeFtdiDriver::Call;
using namespace D2XXUnit;

namespace {

struct Operation {
    const char* boxName;
    Call call;
    std::function<void()> run;
};

std::vector<Operation> Operations()
{
    return {
        {"FT_Open", Call::Open,
         [] {
             CloseFTDevice();
             OpenFTDevice();
         }},
        {"FT_Close", Call::Close,
         [] {
             CloseFTDevice();
         }},
        {"FT_ResetDevice", Call::ResetDevice,
         [] {
             ResetFTDevice();
         }},
        {"FT_Purge TX", Call::Purge,
         [] {
             PurgeFTDeviceTx();
         }},
        {"FT_Purge RX", Call::Purge,
         [] {
             PurgeFTDeviceRx();
         }},
        {"FT_SetTimeouts", Call::SetTimeouts,
         [] {
             SetFTDeviceTimeouts(500, 500);
         }},
        {"FT_GetQueueStatus", Call::GetQueueStatus,
         [] {
             GetFTQueueStatus();
         }},
        {"FT_Write", Call::Write,
         [] {
             WriteFTDevice(8);
         }},
        {"FT_Read", Call::Read,
         [] {
             ReadFTDevice(16);
         }},
        {"GetFTDeviceCount", Call::ListDevices,
         [] {
             GetFTDeviceCount();
         }},
        {"GetFTDeviceDescription", Call::ListDevices,
         [] {
             GetFTDeviceDescription(0);
         }},
    };
}

} // namespace

class UsbLayer : public DeviceFixture {
protected:
    void openDevice()
    {
        fake->plug();
        ASSERT_EQ(OpenFTDevice(), 0u);
    }
};

TEST_F(UsbLayer, eachFailingCallShowsOneBoxNamingItOnlyWhileReportingIsOn)
{
    fake->plug();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.boxName);
        ReportErrors = false;
        CloseFTDevice();
        ASSERT_EQ(OpenFTDevice(), 0u);
        boxes.clear();

        ReportErrors = true;
        op.run();
        EXPECT_TRUE(boxes.empty()) << "a call that succeeds never shows a box";

        fake->failCall(op.call, 1, {ftdi::InvalidHandle, 0});
        op.run();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], std::string(op.boxName) + " - Invalid Handle...");

        ReportErrors = false;
        fake->failCall(op.call, 1, {ftdi::IoError, 0});
        op.run();
        EXPECT_EQ(boxes.size(), 1u) << "reporting off shows nothing";
        fake->clearFailures();
    }
}

TEST_F(UsbLayer, statusTextsAreExact)
{
    const std::pair<Status, const char*> cases[] = {
        {1, "FT_Write - Invalid Handle..."},
        {2, "FT_Write - Device Not Found...."},
        {3, "FT_Write - Device Not Opened..."},
        {4, "FT_Write - General IO Error..."},
        {5, "FT_Write - Insufficient Resources..."},
        {6, "FT_Write - Invalid Parameter ..."},
        {7, "FT_Write - Unknown error (status 7)"},
        {4294967295u, "FT_Write - Unknown error (status 4294967295)"},
    };
    for (auto [status, text] : cases) {
        boxes.clear();
        ReportFTStatus("FT_Write", status);
        ASSERT_EQ(boxes.size(), 1u) << status;
        EXPECT_EQ(boxes[0], text);
    }
    boxes.clear();
    ReportFTStatus("FT_Write", 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UsbLayer, failedReadsAndWritesReturnTheCountTheLibraryReported)
{
    openDevice();
    ReportErrors = false;
    fake->failCall(Call::Write, 1, {ftdi::IoError, 0});
    EXPECT_EQ(WriteFTDevice(100), 0u);
    EXPECT_EQ(LastIOStatus, ftdi::IoError);

    fake->failCall(Call::Write, 1, {ftdi::IoError, 37});
    EXPECT_EQ(WriteFTDevice(100), 37u);

    fake->deliver(std::vector<std::uint8_t>(20, 0x5A));
    fake->failCall(Call::Read, 1, {ftdi::IoError, 5});
    EXPECT_EQ(ReadFTDevice(100), 5u);
    EXPECT_EQ(RxBuffer[4], 0x5A);

    EXPECT_EQ(ReadFTDevice(100), 15u) << "the rest is still there";
    EXPECT_EQ(LastIOStatus, ftdi::Ok);
}

TEST_F(UsbLayer, writesSendTheStartOfTxBuffer)
{
    openDevice();
    for (std::size_t i = 0; i < 10; ++i)
        TxBuffer[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(WriteFTDevice(3), 3u);
    ASSERT_EQ(fake->writes().size(), 1u);
    EXPECT_EQ(fake->writes()[0], (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(UsbLayer, listingsCountThenDescribeByIndex)
{
    fake->plug({"A", "B"});
    EXPECT_EQ(GetFTDeviceCount(), 0u);
    EXPECT_EQ(DeviceCount, 2u);
    EXPECT_EQ(GetFTDeviceDescription(1), 0u);
    EXPECT_EQ(DeviceDescription, "B");

    const auto calls = fake->callsOf(Call::ListDevices);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].describes);
    EXPECT_TRUE(calls[1].describes);
    EXPECT_EQ(calls[1].b, 1u);
}

TEST_F(UsbLayer, purgesUseTheReceiveAndTransmitMasks)
{
    openDevice();
    PurgeFTDeviceRx();
    PurgeFTDeviceTx();
    const auto calls = fake->callsOf(Call::Purge);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a, 1u);
    EXPECT_EQ(calls[1].a, 2u);
}

TEST_F(UsbLayer, descriptionsKeepAtMost49Characters)
{
    const std::string long63(63, 'x');
    const struct {
        std::string library;
        std::string kept;
    } cases[] = {
        {"FT232R USB UART", "FT232R USB UART"},
        {std::string(49, 'a'), std::string(49, 'a')},
        {std::string(50, 'b'), std::string(49, 'b')},
        // The library may fill all 64 bytes without a terminator.
        {long63 + "z", std::string(49, 'x')},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0abc", 4), ""},
    };
    for (const auto& c : cases) {
        fake->plug({c.library});
        ASSERT_EQ(GetFTDeviceDescription(0), 0u);
        EXPECT_EQ(DeviceDescription, c.kept) << c.library.size();
    }
}

TEST_F(UsbLayer, failedListingsKeepTheLastGoodValues)
{
    fake->plug({"First"});
    GetFTDeviceCount();
    GetFTDeviceDescription(0);
    ReportErrors = false;

    fake->failCall(Call::ListDevices, 1, {ftdi::IoError, 0});
    EXPECT_EQ(GetFTDeviceCount(), ftdi::IoError);
    EXPECT_EQ(DeviceCount, 1u);

    EXPECT_EQ(GetFTDeviceDescription(5), ftdi::DeviceNotFound);
    EXPECT_EQ(DeviceDescription, "First");
}

TEST_F(UsbLayer, aFailedCountBeforeAnyGoodOneLeavesZero)
{
    fake->failCall(Call::ListDevices, 1, {ftdi::IoError, 0});
    ReportErrors = false;
    GetFTDeviceCount();
    EXPECT_EQ(DeviceCount, 0u);
}

TEST_F(UsbLayer, closingBeforeAnyOpenHandsTheLibraryHandleZeroSilently)
{
    ReportErrors = false;
    EXPECT_EQ(CloseFTDevice(), ftdi::InvalidHandle);
    ASSERT_EQ(fake->calls().size(), 1u);
    EXPECT_EQ(fake->calls()[0].handle, nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UsbLayer, aRefusedSecondOpenKeepsTheFirstHandle)
{
    openDevice();
    const ftdi::Handle first = FTHandle;
    ReportErrors = false;
    EXPECT_NE(OpenFTDevice(), 0u);
    EXPECT_EQ(FTHandle, first);
    EXPECT_EQ(PurgeFTDeviceRx(), 0u) << "later calls still go over the first link";
}

TEST_F(UsbLayer, aGoneDeviceFailsTheQueueQueryAndItsStaleHandleStays)
{
    openDevice();
    const ftdi::Handle handle = FTHandle;
    fake->unplug();
    ReportErrors = false;
    EXPECT_NE(GetFTQueueStatus(), 0u);
    EXPECT_EQ(FTHandle, handle);
    EXPECT_EQ(CloseFTDevice(), 0u);
    EXPECT_NE(CloseFTDevice(), 0u) << "a closed handle is stale";
}

TEST_F(UsbLayer, withoutABackendEveryCallFailsAsNoDevice)
{
    D2XXUnit::UseDriver(nullptr);
    ReportErrors = false;
    for (const Operation& op : Operations())
        op.run();
    EXPECT_EQ(OpenFTDevice(), ftdi::DeviceNotFound);
    EXPECT_EQ(WriteFTDevice(8), 0u);
}

namespace {

// A library that claims more bytes than it was given or asked for.
class OverReportingDriver : public FakeFtdiDriver {
public:
    ftdi::Status write(ftdi::Handle handle, const void* buffer, std::uint32_t count,
                       std::uint32_t* written) override
    {
        const ftdi::Status status = FakeFtdiDriver::write(handle, buffer, count, written);
        *written += extra;
        return status;
    }
    ftdi::Status read(ftdi::Handle handle, void* buffer, std::uint32_t count,
                      std::uint32_t* read) override
    {
        const ftdi::Status status = FakeFtdiDriver::read(handle, buffer, count, read);
        *read += extra;
        return status;
    }

    std::uint32_t extra = 0;
};

} // namespace

TEST_F(UsbLayer, anOverReportingBackendNeverYieldsMoreThanWasAsked)
{
    const auto liar = std::make_shared<OverReportingDriver>();
    UseDriver(liar);
    liar->plug();
    ASSERT_EQ(OpenFTDevice(), 0u);
    ReportErrors = false;

    struct Case {
        const char* name;
        std::uint32_t extra;
        std::uint32_t count;
        std::uint32_t delivered; // bytes the device has sent for the read
    };
    const Case cases[] = {
        {"honest", 0, 100, 100},
        // A whole write claimed one byte longer would pass the callers' short-write check
        // no matter what went out before.
        {"one byte more", 1, 100, 100},
        {"far more than the buffer", 70000, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        liar->extra = 0;
        liar->failCall(Call::Write, 1, {ftdi::Ok, c.delivered});
        liar->extra = c.extra;
        EXPECT_EQ(WriteFTDevice(c.count), std::min(c.delivered + c.extra, c.count));

        liar->deliver(std::vector<std::uint8_t>(c.delivered, 0x3C));
        EXPECT_EQ(ReadFTDevice(c.count), std::min(c.delivered + c.extra, c.count));
        liar->clearFailures();
        ASSERT_EQ(PurgeFTDeviceRx(), 0u);
    }
}

TEST_F(UsbLayer, theOpenProblemComesFromTheBackendWithItsDetail)
{
    fake->plug();
    fake->refuseOpen(ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy, "ttyUSB0 is open in 42");
    ReportErrors = false;
    EXPECT_EQ(OpenFTDevice(), ftdi::DeviceNotOpened);
    EXPECT_EQ(LastOpenProblem().kind, ftdi::OpenProblem::Busy);
    EXPECT_EQ(LastOpenProblem().detail, "ttyUSB0 is open in 42");

    fake->clearFailures();
    EXPECT_EQ(OpenFTDevice(), ftdi::Ok);
    EXPECT_EQ(LastOpenProblem().kind, ftdi::OpenProblem::None);
    EXPECT_EQ(LastOpenProblem().detail, "");

    // Without any backend (Windows without FTDI's driver) the user is told so, not left
    // waiting for a device that can never be seen.
    UseDriver(nullptr);
    EXPECT_EQ(LastOpenProblem().kind, ftdi::OpenProblem::NoDriver);
    EXPECT_NE(LastOpenProblem().detail.find("FTDI's D2XX library"), std::string::npos)
        << LastOpenProblem().detail;
}
