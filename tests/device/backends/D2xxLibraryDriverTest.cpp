// The loader of FTDI's library against a fake built beside these tests: a library that is
// missing or incomplete is refused, and every call reaches the library unchanged.
#include "backends/D2xxLibraryDriver.h"
#include "backends/LibftdiDriver.h"
#include "backends/SelectDriver.h"

#include "FakeD2xxLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ftdi::D2xxLibraryDriver;

// The fake's recorder, reached through the copy of the library the driver has loaded.
class Recorder {
public:
    Recorder()
        : module_(dlopen(FAKE_D2XX_LIBRARY, RTLD_NOW | RTLD_NOLOAD))
    {
        if (!module_)
            return;
        lastCall_ = reinterpret_cast<FakeD2xxLastCallFn>(dlsym(module_, "FakeD2xx_LastCall"));
        setStatus_ = reinterpret_cast<FakeD2xxSetStatusFn>(dlsym(module_, "FakeD2xx_SetStatus"));
    }
    ~Recorder()
    {
        if (module_)
            dlclose(module_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    [[nodiscard]] bool ready() const { return lastCall_ && setStatus_; }
    [[nodiscard]] const FakeD2xxCall& last() const { return *lastCall_(); }
    void answer(ftdi::Status status) const { setStatus_(status); }

private:
    void* module_;
    FakeD2xxLastCallFn lastCall_ = nullptr;
    FakeD2xxSetStatusFn setStatus_ = nullptr;
};

class D2xxLibraryDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(driver, nullptr) << "the fake library should load";
        ASSERT_TRUE(recorder.ready());
        recorder.answer(ftdi::Ok);
    }

    // Loaded first, so the recorder finds the same copy (RTLD_NOLOAD).
    std::unique_ptr<D2xxLibraryDriver> driver = D2xxLibraryDriver::load(FAKE_D2XX_LIBRARY);
    Recorder recorder;
    ftdi::Handle handle = reinterpret_cast<ftdi::Handle>(FakeHandleBase + 7);
};

TEST(D2xxLibraryLoad, shouldRefuseMissingOrIncompleteLibraries)
{
    EXPECT_EQ(D2xxLibraryDriver::load("/nonexistent/libftd2xx.so"), nullptr);
    EXPECT_EQ(D2xxLibraryDriver::load("libvirerora-no-such-d2xx.so"), nullptr);
    EXPECT_EQ(D2xxLibraryDriver::load(FAKE_D2XX_INCOMPLETE_LIBRARY), nullptr);
}

TEST_F(D2xxLibraryDriverTest, shouldNameItself)
{
    EXPECT_EQ(driver->name(), "ftd2xx");
}

TEST_F(D2xxLibraryDriverTest, shouldCountDevicesWithTheNumberOnlyFlag)
{
    std::uint32_t count = 0;
    EXPECT_EQ(driver->listDevices(&count, nullptr, ftdi::ListNumberOnly), ftdi::Ok);
    EXPECT_EQ(count, FakeDeviceCount);
    EXPECT_STREQ(recorder.last().function, "FT_ListDevices");
    EXPECT_EQ(recorder.last().value1, 0x80000000u);
    EXPECT_EQ(recorder.last().arg1, reinterpret_cast<std::uintptr_t>(&count));
}

TEST_F(D2xxLibraryDriverTest, shouldPassTheIndexAsValueAndTerminateTheDescription)
{
    std::array<char, ftdi::DescriptionCapacity> description{};
    const auto index = reinterpret_cast<void*>(std::uintptr_t{2});
    EXPECT_EQ(
        driver->listDevices(index, description.data(), ftdi::ListByIndex | ftdi::OpenByDescription),
        ftdi::Ok);
    EXPECT_EQ(recorder.last().value1, 0x40000002u);
    EXPECT_EQ(recorder.last().arg1, 2u);
    EXPECT_EQ(recorder.last().arg2, description.data());
    // The fake filled all 64 bytes; the driver ends the text in the last one.
    EXPECT_EQ(description.back(), '\0');
    EXPECT_EQ(std::string(description.data()),
              std::string(ftdi::DescriptionCapacity - 1, FakeDescriptionFill));
}

TEST_F(D2xxLibraryDriverTest, shouldOpenByIndexAndHandTheLibrarysHandleBack)
{
    ftdi::Handle opened = nullptr;
    EXPECT_EQ(driver->open(3, &opened), ftdi::Ok);
    EXPECT_EQ(recorder.last().arg1, 3u);
    EXPECT_EQ(opened, reinterpret_cast<ftdi::Handle>(FakeHandleBase + 3));

    EXPECT_EQ(driver->close(opened), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_Close");
    EXPECT_EQ(recorder.last().handle, opened);
}

TEST_F(D2xxLibraryDriverTest, shouldPassPurgeMasksUnchanged)
{
    for (const std::uint32_t mask : {ftdi::PurgeRx, ftdi::PurgeTx}) {
        EXPECT_EQ(driver->purge(handle, mask), ftdi::Ok);
        EXPECT_STREQ(recorder.last().function, "FT_Purge");
        EXPECT_EQ(recorder.last().handle, handle);
        EXPECT_EQ(recorder.last().value1, mask);
    }
}

TEST_F(D2xxLibraryDriverTest, shouldPassTimeoutsAndReset)
{
    EXPECT_EQ(driver->setTimeouts(handle, 3000, 5000), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_SetTimeouts");
    EXPECT_EQ(recorder.last().value1, 3000u);
    EXPECT_EQ(recorder.last().value2, 5000u);

    EXPECT_EQ(driver->resetDevice(handle), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_ResetDevice");
    EXPECT_EQ(recorder.last().handle, handle);
}

TEST_F(D2xxLibraryDriverTest, shouldReportTheLibrarysByteCounts)
{
    std::uint32_t queued = 0;
    EXPECT_EQ(driver->getQueueStatus(handle, &queued), ftdi::Ok);
    EXPECT_EQ(queued, FakeQueueBytes);

    std::vector<std::uint8_t> out(32768, 0x11);
    std::uint32_t written = 0;
    EXPECT_EQ(driver->write(handle, out.data(), 32768, &written), ftdi::Ok);
    EXPECT_EQ(recorder.last().value1, 32768u);
    EXPECT_EQ(recorder.last().arg2, out.data());
    EXPECT_EQ(written, FakeWritten(32768));

    std::vector<std::uint8_t> in(100, 0);
    std::uint32_t read = 0;
    EXPECT_EQ(driver->read(handle, in.data(), 100, &read), ftdi::Ok);
    EXPECT_EQ(recorder.last().value1, 100u);
    EXPECT_EQ(read, FakeRead(100));
    EXPECT_EQ(in[read - 1], FakeReadFill);
    EXPECT_EQ(in[read], 0);
}

TEST_F(D2xxLibraryDriverTest, shouldReturnTheLibrarysStatusUnchanged)
{
    struct Case {
        const char* function;
        ftdi::Status (*call)(ftdi::Driver&, ftdi::Handle);
    };
    const std::vector<Case> cases = {
        {"FT_ListDevices",
         [](ftdi::Driver& d, ftdi::Handle) {
             std::uint32_t n = 0;
             return d.listDevices(&n, nullptr, ftdi::ListNumberOnly);
         }},
        {"FT_Open",
         [](ftdi::Driver& d, ftdi::Handle) {
             ftdi::Handle h = nullptr;
             return d.open(0, &h);
         }},
        {"FT_Close",
         [](ftdi::Driver& d, ftdi::Handle h) {
             return d.close(h);
         }},
        {"FT_ResetDevice",
         [](ftdi::Driver& d, ftdi::Handle h) {
             return d.resetDevice(h);
         }},
        {"FT_Purge",
         [](ftdi::Driver& d, ftdi::Handle h) {
             return d.purge(h, ftdi::PurgeRx);
         }},
        {"FT_SetTimeouts",
         [](ftdi::Driver& d, ftdi::Handle h) {
             return d.setTimeouts(h, 500, 500);
         }},
        {"FT_GetQueueStatus",
         [](ftdi::Driver& d, ftdi::Handle h) {
             std::uint32_t n = 0;
             return d.getQueueStatus(h, &n);
         }},
        {"FT_Write",
         [](ftdi::Driver& d, ftdi::Handle h) {
             std::array<std::uint8_t, 8> frame{};
             std::uint32_t n = 0;
             return d.write(h, frame.data(), 8, &n);
         }},
        {"FT_Read",
         [](ftdi::Driver& d, ftdi::Handle h) {
             std::array<std::uint8_t, 8> buffer{};
             std::uint32_t n = 0;
             return d.read(h, buffer.data(), 8, &n);
         }},
    };
    for (const ftdi::Status status : {ftdi::Status{ftdi::IoError}, ftdi::Status{18}}) {
        recorder.answer(status);
        for (const auto& c : cases) {
            EXPECT_EQ(c.call(*driver, handle), status) << c.function;
            EXPECT_STREQ(recorder.last().function, c.function);
        }
    }
}

TEST_F(D2xxLibraryDriverTest, shouldSayWhyTheLibraryWouldNotOpen)
{
    struct Case {
        ftdi::Status status;
        ftdi::OpenProblem problem;
        const char* detailSays; // empty: no detail
    };
    const std::vector<Case> cases = {
        {ftdi::Ok, ftdi::OpenProblem::None, ""},
        {ftdi::DeviceNotFound, ftdi::OpenProblem::None, ""},
        // Held by another program, or on Linux by the kernel's serial driver.
        {ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy, "kernel's serial driver ftdi_sio"},
        {ftdi::IoError, ftdi::OpenProblem::Failed, "FT_Open status 4"},
        {ftdi::InsufficientResources, ftdi::OpenProblem::Failed, "FT_Open status 5"},
        {18, ftdi::OpenProblem::Failed, "FT_Open status 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        recorder.answer(c.status);
        ftdi::Handle opened = nullptr;
        EXPECT_EQ(driver->open(2, &opened), c.status);
        const ftdi::OpenProblemReport report = driver->openProblem();
        EXPECT_EQ(report.kind, c.problem) << report.detail;
        if (*c.detailSays == '\0') {
            EXPECT_EQ(report.detail, "");
        } else {
            EXPECT_NE(report.detail.find(c.detailSays), std::string::npos) << report.detail;
            EXPECT_NE(report.detail.find("device 2"), std::string::npos) << report.detail;
        }
    }
}

TEST(ChooseDriver, shouldPreferFtdisLibraryAndFallBackToLibftdi)
{
    const auto d2xx = ChooseDriver(FAKE_D2XX_LIBRARY);
    ASSERT_NE(d2xx, nullptr);
    // On Linux libftdi1 stands behind the library for the devices it cannot open.
    EXPECT_EQ(d2xx->name(), "ftd2xx+libftdi1");

    for (const char* missing : {"/nonexistent/libftd2xx.so", FAKE_D2XX_INCOMPLETE_LIBRARY}) {
        const auto fallback = ChooseDriver(missing);
        ASSERT_NE(fallback, nullptr) << missing;
        EXPECT_EQ(fallback->name(), "libftdi1") << missing;
    }
}

TEST(SelectDriver, shouldChooseOnceForTheWholeRun)
{
    const auto first = SelectDriver();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SelectDriver(), first);
    const bool ftdiLibraryInstalled =
        D2xxLibraryDriver::load(D2xxLibraryDriver::defaultLibrary()) != nullptr;
    EXPECT_EQ(first->name(), ftdiLibraryInstalled ? "ftd2xx+libftdi1" : "libftdi1");
}

// FTDI's library behind the composite, refusing as it does while ftdi_sio holds the device.
TEST(ChooseDriver, shouldServeThroughTheLibraryAndReportItsRefusalWhenLibftdiFindsNothing)
{
    std::vector<std::string> log;
    const auto driver =
        ChooseDriver(FAKE_D2XX_LIBRARY, [&log](const std::string& line) { log.push_back(line); });
    ASSERT_NE(driver, nullptr);
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());

    recorder.answer(ftdi::Ok);
    ftdi::Handle handle = nullptr;
    ASSERT_EQ(driver->open(1, &handle), ftdi::Ok);
    EXPECT_EQ(log, (std::vector<std::string>{"ftd2xx serves the device"}));
    std::array<std::uint8_t, 8> frame{};
    std::uint32_t written = 0;
    EXPECT_EQ(driver->write(handle, frame.data(), 8, &written), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_Write");
    EXPECT_EQ(recorder.last().handle, reinterpret_cast<void*>(FakeHandleBase + 1))
        << "the library gets its own handle back";
    EXPECT_EQ(driver->close(handle), ftdi::Ok);
    EXPECT_EQ(recorder.last().handle, reinterpret_cast<void*>(FakeHandleBase + 1));

    std::uint32_t count = 0;
    ftdi::LibftdiDriver libftdi;
    ASSERT_EQ(libftdi.listDevices(&count, nullptr, ftdi::ListNumberOnly), ftdi::Ok);
    if (count != 0)
        GTEST_SKIP() << count << " FTDI device(s) plugged in: libftdi1 would find one";
    recorder.answer(ftdi::DeviceNotOpened);
    EXPECT_EQ(driver->open(0, &handle), ftdi::DeviceNotOpened);
    EXPECT_EQ(driver->openProblem().kind, ftdi::OpenProblem::Busy);
    EXPECT_NE(driver->openProblem().detail.find("ftdi_sio"), std::string::npos)
        << driver->openProblem().detail;
    EXPECT_EQ(log.size(), 1u);
}

} // namespace
