// The loader of FTDI's library against a fake built beside these tests: a library that is
// missing or incomplete is refused, and every call reaches the library unchanged, but where
// the library's documentation is silent: a refused open and a closed handle. On Windows the
// fake is a DLL loaded through the system's loader.
#include "D2XXUnit.h"
#include "Presence.h"
#include "backends/D2xxLibraryDriver.h"
#include "backends/SelectDriver.h"
#ifndef _WIN32
#include "backends/LibftdiDriver.h"
#endif

#include "FakeD2xxLibrary.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "WindowsApi.h"
#else
#include <dlfcn.h>
#endif

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using D2xxLibraryDriver = ftdi::D2xxLibraryDriver;

// A library this process has loaded, found without loading it again (so a library that is not
// loaded stays so).
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::filesystem::path& path)
        : module_(Find(path))
    {
    }
    ~LoadedLibrary()
    {
#ifndef _WIN32
        // RTLD_NOLOAD still counts a reference; GetModuleHandle does not.
        if (module_)
            dlclose(module_);
#endif
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    [[nodiscard]] bool loaded() const
    {
        return module_ != nullptr;
    }

    template <class Fn> [[nodiscard]] Fn function(const char* name) const
    {
        if (!module_)
            return nullptr;
#ifdef _WIN32
        const auto symbol = GetProcAddress(static_cast<HMODULE>(module_), name);
#else
        void* const symbol = dlsym(module_, name);
#endif
        Fn fn = nullptr;
        static_assert(sizeof fn == sizeof symbol);
        std::memcpy(&fn, &symbol, sizeof fn);
        return fn;
    }

private:
    static void* Find(const std::filesystem::path& path)
    {
#ifdef _WIN32
        return GetModuleHandleW(std::filesystem::path(path).make_preferred().c_str());
#else
        return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
    }

    void* module_;
};

// The fake's recorder, reached through the copy of the library the driver has loaded.
class Recorder {
public:
    Recorder()
        : library_(FAKE_D2XX_LIBRARY)
        , lastCall_(library_.function<FakeD2xxLastCallFn>("FakeD2xx_LastCall"))
        , setStatus_(library_.function<FakeD2xxSetStatusFn>("FakeD2xx_SetStatus"))
        , refusedOpen_(library_.function<FakeD2xxRefusedOpenFn>("FakeD2xx_SetRefusedOpen"))
        , calls_(library_.function<FakeD2xxCallsFn>("FakeD2xx_Calls"))
        , staleCalls_(library_.function<FakeD2xxStaleCallsFn>("FakeD2xx_StaleCalls"))
        , reset_(library_.function<FakeD2xxResetFn>("FakeD2xx_Reset"))
        , setBus_(library_.function<FakeD2xxSetBusFn>("FakeD2xx_SetBus"))
        , crashedOpens_(library_.function<FakeD2xxCrashedOpensFn>("FakeD2xx_CrashedOpens"))
    {
    }

    [[nodiscard]] bool ready() const
    {
        return lastCall_ && setStatus_ && refusedOpen_ && calls_ && staleCalls_ && reset_ &&
               setBus_ && crashedOpens_;
    }
    [[nodiscard]] const FakeD2xxCall& last() const { return *lastCall_(); }
    void answer(ftdi::Status status) const { setStatus_(status); }
    void refuseOpenWriting(const FakeD2xxRefusedOpen& behaviour) const { refusedOpen_(&behaviour); }
    [[nodiscard]] std::uint32_t calls(const char* function = "") const { return calls_(function); }
    [[nodiscard]] std::uint32_t staleCalls() const { return staleCalls_(); }
    void reset() const { reset_(); }
    void enumerate(const FakeD2xxBus& bus) const { setBus_(&bus); }
    [[nodiscard]] std::uint32_t crashedOpens() const { return crashedOpens_(); }

private:
    LoadedLibrary library_;
    FakeD2xxLastCallFn lastCall_;
    FakeD2xxSetStatusFn setStatus_;
    FakeD2xxRefusedOpenFn refusedOpen_;
    FakeD2xxCallsFn calls_;
    FakeD2xxStaleCallsFn staleCalls_;
    FakeD2xxResetFn reset_;
    FakeD2xxSetBusFn setBus_;
    FakeD2xxCrashedOpensFn crashedOpens_;
};

// The USB layer over a driver, for the start-up probe and the monitor's ticks.
struct UnitOnDriver {
    explicit UnitOnDriver(std::shared_ptr<ftdi::Driver> driver)
    {
        D2XXUnit::ResetState();
        D2XXUnit::UseDriver(std::move(driver));
    }
    ~UnitOnDriver()
    {
        D2XXUnit::UseDriver(nullptr);
        D2XXUnit::ResetState();
    }
    UnitOnDriver(const UnitOnDriver&) = delete;
    UnitOnDriver& operator=(const UnitOnDriver&) = delete;
};

#ifdef _WIN32
constexpr const char* MissingByPath = "C:\\nonexistent\\ftd2xx.dll";
constexpr const char* MissingByName = "virerora-no-such-d2xx.dll";
// Without a fallback on Windows, the chosen backend is FTDI's library alone.
constexpr const char* WithFtdisLibrary = "ftd2xx";
#else
constexpr const char* MissingByPath = "/nonexistent/libftd2xx.so";
constexpr const char* MissingByName = "libvirerora-no-such-d2xx.so";
// On Linux libftdi1 stands behind the library for the devices it cannot open.
constexpr const char* WithFtdisLibrary = "ftd2xx+libftdi1";
#endif

#ifdef _WIN32
constexpr std::uint32_t CallsPerOpen = 1;
#else
// The listing that shows the device is there, then FT_Open.
constexpr std::uint32_t CallsPerOpen = 2;
#endif

class D2xxLibraryDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(driver, nullptr) << "the fake library should load";
        ASSERT_TRUE(recorder.ready());
        recorder.reset();
        ASSERT_EQ(driver->open(7, &handle), ftdi::Ok);
        ASSERT_EQ(handle, reinterpret_cast<ftdi::Handle>(FakeHandleBase + 7));
    }

    // Loaded first, so the recorder finds the same copy (RTLD_NOLOAD).
    std::shared_ptr<D2xxLibraryDriver> driver = D2xxLibraryDriver::load(FAKE_D2XX_LIBRARY);
    Recorder recorder;
    ftdi::Handle handle = nullptr;
};

// Each call that takes a handle, made on one.
struct HandleCall {
    const char* function;
    ftdi::Status (*call)(ftdi::Driver&, ftdi::Handle);
};

const std::vector<HandleCall>& HandleCalls()
{
    static const std::vector<HandleCall> calls = {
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
             std::uint32_t n = 99;
             const ftdi::Status status = d.write(h, frame.data(), 8, &n);
             EXPECT_TRUE(status != ftdi::InvalidHandle || n == 0) << "the count is always set";
             return status;
         }},
        {"FT_Read",
         [](ftdi::Driver& d, ftdi::Handle h) {
             std::array<std::uint8_t, 8> buffer{};
             std::uint32_t n = 99;
             const ftdi::Status status = d.read(h, buffer.data(), 8, &n);
             EXPECT_TRUE(status != ftdi::InvalidHandle || n == 0) << "the count is always set";
             return status;
         }},
    };
    return calls;
}

TEST(D2xxLibraryLoad, shouldRefuseMissingOrIncompleteLibraries)
{
    EXPECT_EQ(D2xxLibraryDriver::load(MissingByPath), nullptr);
    EXPECT_EQ(D2xxLibraryDriver::load(MissingByName), nullptr);
    EXPECT_EQ(D2xxLibraryDriver::load(FAKE_D2XX_INCOMPLETE_LIBRARY), nullptr);
    EXPECT_FALSE(LoadedLibrary(FAKE_D2XX_INCOMPLETE_LIBRARY).loaded())
        << "a refused library is unloaded again";
}

// A driver that went with a handle open leaves the library loaded for the rest of the process.
#define SKIP_WHERE_AN_EARLIER_TEST_LEFT_THE_LIBRARY_LOADED()                                       \
    if (LoadedLibrary(FAKE_D2XX_LIBRARY).loaded())                                                 \
    GTEST_SKIP() << "an earlier test in this process left the library loaded"

TEST(D2xxLibraryLoad, shouldLoadACompleteLibraryByItsPathAndUnloadItWithTheDriver)
{
    SKIP_WHERE_AN_EARLIER_TEST_LEFT_THE_LIBRARY_LOADED();
    auto driver = D2xxLibraryDriver::load(FAKE_D2XX_LIBRARY);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(LoadedLibrary(FAKE_D2XX_LIBRARY).loaded());
    driver.reset();
    EXPECT_FALSE(LoadedLibrary(FAKE_D2XX_LIBRARY).loaded());
}

// A library of the right name in the current folder, or in a folder on the search path, is not
// FTDI's library: loading it would run whatever someone put there.
TEST(D2xxLibraryLoad, shouldNotTakeTheLibraryByNameFromTheCurrentFolderOrTheSearchPath)
{
    const ScratchDirectory scratch;
    const std::filesystem::path name = D2xxLibraryDriver::defaultLibrary();
    const std::filesystem::path planted = scratch.location() / name;
    std::filesystem::copy_file(FAKE_D2XX_LIBRARY, planted);
#ifdef _WIN32
    const std::filesystem::path onPath = scratch.location() / "on-path";
    std::filesystem::create_directory(onPath);
    std::filesystem::copy_file(FAKE_D2XX_LIBRARY, onPath / name);
    const char* const before = std::getenv("PATH");
    const std::string path = before ? before : "";
    ASSERT_EQ(_putenv(("PATH=" + onPath.string() + ";" + path).c_str()), 0);
    const std::unique_ptr<D2xxLibraryDriver> found = D2xxLibraryDriver::load(name);
    ASSERT_EQ(_putenv(("PATH=" + path).c_str()), 0);
    EXPECT_FALSE(LoadedLibrary(onPath / name).loaded());
#else
    const std::unique_ptr<D2xxLibraryDriver> found = D2xxLibraryDriver::load(name);
#endif
    if (found) {
        // FTDI's own library, installed on this machine, may answer to the name.
        ASSERT_FALSE(LoadedLibrary(planted).loaded()) << "the planted copy was loaded";
        GTEST_SKIP() << "FTDI's library is installed here";
    }
    EXPECT_FALSE(LoadedLibrary(planted).loaded());
    // The same file named by its whole path is taken: the refusal was the search, not the file.
    EXPECT_NE(D2xxLibraryDriver::load(planted), nullptr);
}

TEST_F(D2xxLibraryDriverTest, shouldNameItself)
{
    EXPECT_EQ(driver->name(), "ftd2xx");
}

TEST_F(D2xxLibraryDriverTest, shouldCountDevicesWithTheNumberOnlyFlag)
{
    std::uint32_t count = 0;
    EXPECT_EQ(driver->countDevices(count), ftdi::Ok);
    EXPECT_EQ(count, FakeDeviceCount);
    EXPECT_STREQ(recorder.last().function, "FT_ListDevices");
    EXPECT_EQ(recorder.last().value1, 0x80000000u);
    EXPECT_NE(recorder.last().arg1, 0u) << "the count's address";
    EXPECT_EQ(recorder.last().arg2, nullptr);
}

TEST_F(D2xxLibraryDriverTest, shouldPassTheIndexAsValueAndTerminateTheDescription)
{
    for (const std::uint32_t index : {2u, 0xFFFFFFFFu}) {
        std::string description;
        EXPECT_EQ(driver->describeDevice(index, description), ftdi::Ok);
        EXPECT_EQ(recorder.last().value1, 0x40000002u);
        EXPECT_EQ(recorder.last().arg1, index);
        EXPECT_NE(recorder.last().arg2, nullptr);
        // The fake filled all 64 bytes; the driver ends the text in the last one.
        EXPECT_EQ(description, std::string(ftdi::DescriptionCapacity - 1, FakeDescriptionFill));
    }
}

TEST_F(D2xxLibraryDriverTest, aFailedListingHandsOnNothingTheLibraryWrote)
{
    recorder.enumerate({ftdi::IoError, FakeDeviceCount});
    std::uint32_t count = 7;
    EXPECT_EQ(driver->countDevices(count), ftdi::IoError);
    EXPECT_EQ(count, 7u);
    recorder.answer(ftdi::IoError);
    std::string description = "stale";
    EXPECT_EQ(driver->describeDevice(0, description), ftdi::IoError);
    EXPECT_EQ(description, "");
}

TEST_F(D2xxLibraryDriverTest, shouldOpenByIndexAndHandTheLibrarysHandleBack)
{
    ftdi::Handle opened = nullptr;
    recorder.answer(ftdi::Ok);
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
    const std::vector<HandleCall> listings = {
        {"FT_ListDevices",
         [](ftdi::Driver& d, ftdi::Handle) {
             std::string description;
             return d.describeDevice(0, description);
         }},
        {"FT_Open",
         [](ftdi::Driver& d, ftdi::Handle) {
             ftdi::Handle h = nullptr;
             return d.open(0, &h);
         }},
    };
    std::vector<HandleCall> cases = listings;
    cases.insert(cases.end(), HandleCalls().begin(), HandleCalls().end());
    // 18 is FTDI's catch-all status, for which the updater has no text.
    for (const ftdi::Status status :
         {ftdi::Status{ftdi::IoError}, ftdi::Status{ftdi::OtherError}}) {
        // The number-only listing answers with what the fake's enumeration found.
        recorder.enumerate({status, FakeDeviceCount});
        std::uint32_t counted = 0;
        EXPECT_EQ(driver->countDevices(counted), status);
        EXPECT_STREQ(recorder.last().function, "FT_ListDevices");
        recorder.enumerate({ftdi::Ok, FakeDeviceCount});
        for (const auto& c : cases) {
            // A live handle for each call: a failed close lets go of it.
            recorder.answer(ftdi::Ok);
            ASSERT_EQ(driver->open(1, &handle), ftdi::Ok);
            recorder.answer(status);
            EXPECT_EQ(c.call(*driver, handle), status) << c.function;
            EXPECT_STREQ(recorder.last().function, c.function);
        }
    }
    EXPECT_EQ(recorder.staleCalls(), 0u);
}

// FTDI's documentation does not say what a refused FT_Open leaves in the handle it was given.
// The updater opens on purpose while it holds the device; the handle it holds must survive.
TEST_F(D2xxLibraryDriverTest, aRefusedOpenLeavesTheCallersHandleWhateverTheLibraryWrites)
{
    struct Case {
        const char* library;
        FakeD2xxRefusedOpen behaviour;
    };
    const std::vector<Case> cases = {
        {"leaves the handle", {0, nullptr}},
        {"writes NULL", {1, nullptr}},
        {"writes garbage", {1, reinterpret_cast<void*>(std::uintptr_t{0xDEAD})}},
    };
    for (const auto& c : cases) {
        recorder.refuseOpenWriting(c.behaviour);
        for (const ftdi::Status refusal :
             {ftdi::Status{ftdi::DeviceNotFound}, ftdi::Status{ftdi::DeviceNotOpened},
              ftdi::Status{ftdi::IoError}, ftdi::Status{ftdi::OtherError}}) {
            SCOPED_TRACE(std::string(c.library) + ", status " + std::to_string(refusal));
            recorder.answer(refusal);
            ftdi::Handle held = handle;
            EXPECT_EQ(driver->open(0, &held), refusal);
            EXPECT_EQ(held, handle);
            // And the handle held still reaches the device.
            recorder.answer(ftdi::Ok);
            std::uint32_t queued = 0;
            EXPECT_EQ(driver->getQueueStatus(held, &queued), ftdi::Ok);
            EXPECT_EQ(recorder.last().handle, handle);
        }
    }
}

// What FTDI's library does with a handle it has freed is undocumented: it may crash, or act on
// whichever device now has that address. After one FT_Close nothing passes that handle on.
TEST_F(D2xxLibraryDriverTest, aClosedHandleNeverReachesTheLibraryAgain)
{
    EXPECT_EQ(driver->close(handle), ftdi::Ok);
    EXPECT_EQ(recorder.calls("FT_Close"), 1u);
    const std::uint32_t before = recorder.calls();
    // Also a close that failed: the library may have freed the handle all the same.
    recorder.answer(ftdi::Ok);
    ftdi::Handle failedToClose = nullptr;
    ASSERT_EQ(driver->open(2, &failedToClose), ftdi::Ok);
    recorder.answer(ftdi::IoError);
    EXPECT_EQ(driver->close(failedToClose), ftdi::IoError);
    recorder.answer(ftdi::Ok);
    const std::uint32_t made = recorder.calls();
    ASSERT_EQ(made, before + CallsPerOpen + 1);

    const ftdi::Handle never = reinterpret_cast<ftdi::Handle>(FakeHandleBase + 40);
    for (const ftdi::Handle stale : {handle, failedToClose, never, ftdi::Handle{}}) {
        for (const auto& c : HandleCalls()) {
            SCOPED_TRACE(std::string(c.function) + " on " +
                         std::to_string(reinterpret_cast<std::uintptr_t>(stale)));
            EXPECT_EQ(c.call(*driver, stale), ftdi::InvalidHandle);
        }
    }
    EXPECT_EQ(recorder.calls(), made) << "a call reached the library";
    EXPECT_EQ(recorder.staleCalls(), 0u);
}

// A library may give the address of a freed handle to the next open: that handle is live again.
TEST_F(D2xxLibraryDriverTest, aHandleTheLibraryGivesAgainIsLiveAgain)
{
    ASSERT_EQ(driver->close(handle), ftdi::Ok);
    ftdi::Handle again = nullptr;
    ASSERT_EQ(driver->open(7, &again), ftdi::Ok);
    ASSERT_EQ(again, handle);
    std::array<std::uint8_t, 8> frame{};
    std::uint32_t written = 0;
    EXPECT_EQ(driver->write(again, frame.data(), 8, &written), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_Write");
    EXPECT_EQ(written, FakeWritten(8));
    EXPECT_EQ(driver->close(again), ftdi::Ok);
    EXPECT_EQ(recorder.calls("FT_Close"), 2u);
    EXPECT_EQ(recorder.staleCalls(), 0u);
}

// The monitor as it runs on Windows, over the library: found, pulled, then searching. The
// layer's handle is never cleared, so each searching tick closes the lost handle again; only
// the first of those closes may reach the library.
TEST_F(D2xxLibraryDriverTest, theSearchingMonitorClosesTheLostHandleInTheLibraryOnce)
{
    ASSERT_EQ(driver->close(handle), ftdi::Ok);
    recorder.reset();
    const UnitOnDriver unit(driver);

    recorder.answer(ftdi::Ok);
    ASSERT_TRUE(PollPresence(false).connected);
    const ftdi::Handle lost = D2XXUnit::FTHandle;
    ASSERT_NE(lost, nullptr);
    recorder.answer(ftdi::IoError);
    ASSERT_FALSE(PollPresence(true).connected);

    recorder.answer(ftdi::DeviceNotFound);
    const std::uint32_t closesBefore = recorder.calls("FT_Close");
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(PollPresence(false).connected);
    EXPECT_EQ(recorder.calls("FT_Close") - closesBefore, 1u);
    EXPECT_EQ(recorder.calls("FT_Open"), 4u);
    EXPECT_EQ(recorder.staleCalls(), 0u) << "the library was handed a handle it had freed";
    EXPECT_EQ(D2XXUnit::FTHandle, lost) << "the layer's handle is never cleared";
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
#ifdef _WIN32
        {ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy, "held by another program"},
#else
        // Held by another program, or by the kernel's serial driver.
        {ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy, "kernel's serial driver ftdi_sio"},
#endif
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

// A refusal's reason belongs to that open alone: after the device is pulled, or once it opens,
// the hint below the buttons must not go on saying that another program holds it.
TEST_F(D2xxLibraryDriverTest, aRefusalsReasonDoesNotOutliveTheNextOpen)
{
    struct Case {
        const char* then;
        bool unlisted;        // the cable pulled: the listing finds no device
        ftdi::Status library; // what FT_Open answers, where it is asked
        ftdi::Status status;
        ftdi::OpenProblem problem;
    };
    const std::vector<Case> cases = {
        {"the library finds no device", false, ftdi::DeviceNotFound, ftdi::DeviceNotFound,
         ftdi::OpenProblem::None},
        {"the library opens it", false, ftdi::Ok, ftdi::Ok, ftdi::OpenProblem::None},
        {"another refusal, another reason", false, ftdi::IoError, ftdi::IoError,
         ftdi::OpenProblem::Failed},
#ifndef _WIN32
        {"the cable pulled", true, ftdi::Ok, ftdi::DeviceNotFound, ftdi::OpenProblem::None},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        recorder.enumerate({ftdi::Ok, FakeDeviceCount});
        recorder.answer(ftdi::DeviceNotOpened);
        ftdi::Handle opened = nullptr;
        ASSERT_EQ(driver->open(2, &opened), ftdi::DeviceNotOpened);
        ASSERT_EQ(driver->openProblem().kind, ftdi::OpenProblem::Busy);

        if (c.unlisted)
            recorder.enumerate({ftdi::Ok, 0});
        recorder.answer(c.library);
        EXPECT_EQ(driver->open(2, &opened), c.status);
        const ftdi::OpenProblemReport report = driver->openProblem();
        EXPECT_EQ(report.kind, c.problem) << report.detail;
        EXPECT_EQ(report.detail.find("held by another program"), std::string::npos)
            << report.detail;
    }
}

#ifndef _WIN32
// Without a USB bus FTDI's Linux library answers its listings with 18 and crashes in FT_Open.
// It is asked to open only a device its listing counts; for any other there is no device, and
// the handle the caller holds stays as it was.
TEST_F(D2xxLibraryDriverTest, opensOnlyADeviceTheLibraryLists)
{
    struct Case {
        const char* bus;
        FakeD2xxBus enumeration;
        int index;
    };
    const std::vector<Case> cases = {
        {"no USB bus: the listing answers 18", {ftdi::OtherError, 0}, 0},
        {"a failed listing that wrote a count", {ftdi::IoError, 1}, 0},
        {"a bus without FTDI devices", {ftdi::Ok, 0}, 0},
        {"fewer devices than the index", {ftdi::Ok, 2}, 2},
        {"a negative index", {ftdi::Ok, 2}, -1},
    };
    // The library itself would open.
    recorder.answer(ftdi::Ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        recorder.enumerate(c.enumeration);
        ftdi::Handle held = handle;
        EXPECT_EQ(driver->open(c.index, &held), ftdi::DeviceNotFound);
        EXPECT_EQ(held, handle);
        EXPECT_EQ(driver->openProblem().kind, ftdi::OpenProblem::None);
    }
    EXPECT_EQ(recorder.calls("FT_Open"), 1u) << "only the fixture's open reached the library";
    EXPECT_EQ(recorder.crashedOpens(), 0u);

    recorder.enumerate({ftdi::Ok, 3});
    ftdi::Handle opened = nullptr;
    EXPECT_EQ(driver->open(2, &opened), ftdi::Ok);
    EXPECT_STREQ(recorder.last().function, "FT_Open");
    EXPECT_EQ(opened, reinterpret_cast<ftdi::Handle>(FakeHandleBase + 2));
    EXPECT_EQ(recorder.crashedOpens(), 0u);
}

// The start-up probe and the searching monitor as the Linux program runs them, over FTDI's
// library with libftdi1 behind it, where libftdi1 finds no FTDI device.
class SearchingMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->name(), "ftd2xx+libftdi1");
        ASSERT_TRUE(recorder.ready());
        recorder.reset();
        std::uint32_t count = 0;
        ftdi::LibftdiDriver libftdi;
        ASSERT_EQ(libftdi.countDevices(count), ftdi::Ok);
        if (count != 0)
            GTEST_SKIP() << count << " FTDI device(s) plugged in: libftdi1 would open one";
        unit.emplace(driver);
    }

    std::vector<std::string> log;
    const std::shared_ptr<ftdi::Driver> driver =
        ChooseDriver(FAKE_D2XX_LIBRARY, [this](const std::string& line) { log.push_back(line); });
    // After the driver, which loads the library it finds.
    Recorder recorder;
    std::optional<UnitOnDriver> unit;
};

// Without a USB bus nothing is found and nothing crashes, tick after tick. Once the library lists
// the device, the next tick connects through it.
TEST_F(SearchingMonitor, withoutAUsbBusSearchesWithoutCrashingTheLibrary)
{
    recorder.enumerate({ftdi::OtherError, 0});
    EXPECT_EQ(ProbeAtStartup().openStatus, ftdi::DeviceNotFound);
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        const PresenceTick searching = PollPresence(false);
        EXPECT_FALSE(searching.connected);
        EXPECT_EQ(searching.openStatus, ftdi::DeviceNotFound);
        EXPECT_EQ(searching.problem.kind, ftdi::OpenProblem::None) << searching.problem.detail;
    }
    EXPECT_EQ(recorder.crashedOpens(), 0u);
    EXPECT_TRUE(log.empty());

    recorder.enumerate({ftdi::Ok, 1});
    const PresenceTick found = PollPresence(false);
    EXPECT_TRUE(found.connected);
    EXPECT_EQ(found.devicesDescribed, 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"ftd2xx serves the device"}));
    EXPECT_EQ(recorder.crashedOpens(), 0u);
}

// The library refuses the device, so the window says another program holds it; then the cable
// is pulled, and libftdi1, which has nothing to say, must not pass the old refusal on.
TEST_F(SearchingMonitor, theBusyHintGoesWhenTheRefusedDeviceIsPulled)
{
    recorder.answer(ftdi::DeviceNotOpened);
    const PresenceTick refused = PollPresence(false);
    EXPECT_FALSE(refused.connected);
    EXPECT_EQ(refused.problem.kind, ftdi::OpenProblem::Busy) << refused.problem.detail;

    recorder.enumerate({ftdi::Ok, 0});
    const PresenceTick pulled = PollPresence(false);
    EXPECT_FALSE(pulled.connected);
    EXPECT_EQ(pulled.openStatus, ftdi::DeviceNotFound);
    EXPECT_EQ(pulled.problem.kind, ftdi::OpenProblem::None) << pulled.problem.detail;
}
#endif

TEST(ChooseDriver, shouldPreferFtdisLibraryAndFallBackToLibftdi)
{
    const auto d2xx = ChooseDriver(FAKE_D2XX_LIBRARY);
    ASSERT_NE(d2xx, nullptr);
    EXPECT_EQ(d2xx->name(), WithFtdisLibrary);

    for (const char* missing : {MissingByPath, FAKE_D2XX_INCOMPLETE_LIBRARY}) {
        const auto fallback = ChooseDriver(missing);
#ifdef _WIN32
        // Nothing else reaches the bridge on Windows.
        EXPECT_EQ(fallback, nullptr) << missing;
#else
        ASSERT_NE(fallback, nullptr) << missing;
        EXPECT_EQ(fallback->name(), "libftdi1") << missing;
#endif
    }
}

TEST(SelectDriver, shouldChooseOnceForTheWholeRun)
{
    const auto first = SelectDriver();
    EXPECT_EQ(SelectDriver(), first);
    const bool ftdiLibraryInstalled =
        D2xxLibraryDriver::load(D2xxLibraryDriver::defaultLibrary()) != nullptr;
#ifdef _WIN32
    if (!ftdiLibraryInstalled) {
        EXPECT_EQ(first, nullptr);
        return;
    }
#endif
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), ftdiLibraryInstalled ? WithFtdisLibrary : "libftdi1");
}

#ifndef _WIN32
// FTDI's library behind the composite, refusing as it does while ftdi_sio holds the device.
TEST(ChooseDriver, shouldServeThroughTheLibraryAndReportItsRefusalWhenLibftdiFindsNothing)
{
    std::vector<std::string> log;
    const auto driver =
        ChooseDriver(FAKE_D2XX_LIBRARY, [&log](const std::string& line) { log.push_back(line); });
    ASSERT_NE(driver, nullptr);
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());
    // A driver that went with a handle open leaves the library loaded, answers and all.
    recorder.reset();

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
    ASSERT_EQ(libftdi.countDevices(count), ftdi::Ok);
    if (count != 0)
        GTEST_SKIP() << count << " FTDI device(s) plugged in: libftdi1 would find one";
    recorder.answer(ftdi::DeviceNotOpened);
    EXPECT_EQ(driver->open(0, &handle), ftdi::DeviceNotOpened);
    EXPECT_EQ(driver->openProblem().kind, ftdi::OpenProblem::Busy);
    EXPECT_NE(driver->openProblem().detail.find("ftdi_sio"), std::string::npos)
        << driver->openProblem().detail;
    EXPECT_EQ(log.size(), 1u);
}

#endif

// The program leaves its device open on the way out, and FTDI's library runs threads of its own
// for an open handle: unloading it under them crashed the process at its end. It stays loaded
// while a handle it gave out is live, and goes with the driver otherwise.
TEST(D2xxLibraryLoad, staysLoadedWhileAHandleItOpenedIsLive)
{
    SKIP_WHERE_AN_EARLIER_TEST_LEFT_THE_LIBRARY_LOADED();
    const struct {
        const char* name;
        bool open;
        bool close;
        bool loadedAfter;
    } cases[] = {
        {"nothing opened", false, false, false},
        {"opened and closed", true, true, false},
        {"opened and left open", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto driver = D2xxLibraryDriver::load(FAKE_D2XX_LIBRARY);
        ASSERT_NE(driver, nullptr);
        ftdi::Handle handle = nullptr;
        if (c.open) {
            ASSERT_EQ(driver->open(0, &handle), ftdi::Ok);
        }
        if (c.close) {
            ASSERT_EQ(driver->close(handle), ftdi::Ok);
        }
        driver.reset();
        EXPECT_EQ(LoadedLibrary(FAKE_D2XX_LIBRARY).loaded(), c.loadedAfter);
    }
}

} // namespace
