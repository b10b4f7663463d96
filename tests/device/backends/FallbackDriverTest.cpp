// Two scripted backends behind the composite: which one opens, which one every later call
// reaches, what the log says and which open problem the window gets.
#include "backends/FallbackDriver.h"

#include "FakeFtdiDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Call = FakeFtdiDriver::Call;
using ftdi::OpenProblem;

class NamedFake : public FakeFtdiDriver {
public:
    explicit NamedFake(std::string name)
        : name_(std::move(name))
    {
    }
    [[nodiscard]] std::string name() const override { return name_; }

private:
    std::string name_;
};

class Fallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        first->plug();
        second->plug();
    }

    ftdi::Handle open(ftdi::Status expected = ftdi::Ok)
    {
        ftdi::Handle handle{};
        EXPECT_EQ(composite.open(0, &handle), expected);
        return handle;
    }

    // One call of each kind on the handle; each backend records what reached it.
    void useEveryCall(ftdi::Handle handle)
    {
        std::array<std::uint8_t, 8> buffer{};
        std::uint32_t n = 0;
        composite.resetDevice(handle);
        composite.purge(handle, ftdi::PurgeRx);
        composite.setTimeouts(handle, 500, 500);
        composite.getQueueStatus(handle, &n);
        composite.write(handle, buffer.data(), 8, &n);
        composite.read(handle, buffer.data(), 8, &n);
    }

    static std::vector<Call> callsOf(const FakeFtdiDriver& fake)
    {
        std::vector<Call> calls;
        for (const auto& record : fake.calls())
            calls.push_back(record.call);
        return calls;
    }

    std::shared_ptr<NamedFake> first = std::make_shared<NamedFake>("ftd2xx");
    std::shared_ptr<NamedFake> second = std::make_shared<NamedFake>("libftdi1");
    std::vector<std::string> log;
    ftdi::FallbackDriver composite{first, second, [this](const std::string& line) {
                                       log.push_back(line);
                                   }};
};

const std::vector<Call> EveryCall = {Call::ResetDevice,    Call::Purge, Call::SetTimeouts,
                                     Call::GetQueueStatus, Call::Write, Call::Read};

TEST_F(Fallback, theFirstBackendServesWhileItCanOpen)
{
    EXPECT_EQ(composite.name(), "ftd2xx+libftdi1");
    const ftdi::Handle handle = open();
    first->clearLog();
    useEveryCall(handle);
    EXPECT_EQ(callsOf(*first), EveryCall);
    EXPECT_TRUE(second->calls().empty()) << "the second backend is not even asked to open";
    EXPECT_EQ(log, (std::vector<std::string>{"ftd2xx serves the device"}));
    EXPECT_EQ(composite.openProblem().kind, OpenProblem::None);
}

TEST_F(Fallback, theSecondBackendServesADeviceOnlyItCanOpen)
{
    first->refuseOpen(ftdi::DeviceNotOpened, OpenProblem::Busy, "held by ftdi_sio");
    const ftdi::Handle handle = open();
    first->clearLog();
    second->clearLog();
    useEveryCall(handle);
    EXPECT_EQ(callsOf(*second), EveryCall);
    EXPECT_TRUE(first->calls().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"libftdi1 serves the device; ftd2xx could not open it "
                                             "(status 3): held by ftdi_sio"}));
    EXPECT_EQ(composite.openProblem().kind, OpenProblem::None)
        << "the device is open: nothing for the window to hint at";
    EXPECT_EQ(composite.openProblem().detail, "");

    EXPECT_EQ(composite.close(handle), ftdi::Ok);
    EXPECT_EQ(second->openHandles(), 0);
}

TEST_F(Fallback, handlesOfTheTwoBackendsAreToldApart)
{
    const ftdi::Handle viaFirst = open();
    first->refuseOpen(ftdi::DeviceNotOpened, OpenProblem::Busy, {});
    const ftdi::Handle viaSecond = open();
    ASSERT_EQ(first->callsOf(Call::Open).size(), 2u);
    ASSERT_EQ(second->callsOf(Call::Open).size(), 1u);
    // Both fakes number their handles alike; the composite's must still differ.
    ASSERT_EQ(first->callsOf(Call::Open).front().handle, second->callsOf(Call::Open).back().handle);
    EXPECT_NE(viaFirst, viaSecond);

    std::array<std::uint8_t, 8> frame{};
    std::uint32_t written = 0;
    EXPECT_EQ(composite.write(viaSecond, frame.data(), 8, &written), ftdi::Ok);
    EXPECT_EQ(second->callsOf(Call::Write).size(), 1u);
    EXPECT_TRUE(first->callsOf(Call::Write).empty());

    EXPECT_EQ(composite.close(viaFirst), ftdi::Ok);
    EXPECT_EQ(first->openHandles(), 0);
    EXPECT_EQ(second->openHandles(), 1);
    EXPECT_EQ(composite.write(viaSecond, frame.data(), 8, &written), ftdi::Ok);

    // A closed or never-given handle reaches neither backend.
    first->clearLog();
    second->clearLog();
    for (const ftdi::Handle stale : {viaFirst, ftdi::Handle{}}) {
        std::array<std::uint8_t, 8> buffer{};
        std::uint32_t n = 77;
        EXPECT_EQ(composite.close(stale), ftdi::InvalidHandle);
        EXPECT_EQ(composite.resetDevice(stale), ftdi::InvalidHandle);
        EXPECT_EQ(composite.purge(stale, ftdi::PurgeRx), ftdi::InvalidHandle);
        EXPECT_EQ(composite.setTimeouts(stale, 1, 1), ftdi::InvalidHandle);
        EXPECT_EQ(composite.getQueueStatus(stale, &n), ftdi::InvalidHandle);
        EXPECT_EQ(composite.write(stale, buffer.data(), 8, &n), ftdi::InvalidHandle);
        EXPECT_EQ(n, 0u);
        n = 77;
        EXPECT_EQ(composite.read(stale, buffer.data(), 8, &n), ftdi::InvalidHandle);
        EXPECT_EQ(n, 0u);
    }
    EXPECT_TRUE(first->calls().empty());
    EXPECT_TRUE(second->calls().empty());
}

TEST_F(Fallback, theLogHasOneLinePerChangeOfServingBackend)
{
    const auto openAndClose = [this](bool firstRefuses) {
        if (firstRefuses)
            first->refuseOpen(ftdi::DeviceNotOpened, OpenProblem::Busy, {});
        else
            first->clearFailures();
        EXPECT_EQ(composite.close(open()), ftdi::Ok);
    };
    for (const bool firstRefuses : {false, false, true, true, true, false, true})
        openAndClose(firstRefuses);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "ftd2xx serves the device");
    EXPECT_EQ(log[1], "libftdi1 serves the device; ftd2xx could not open it (status 3)");
    EXPECT_EQ(log[2], "ftd2xx serves the device");
    EXPECT_EQ(log[3], log[1]);
}

TEST_F(Fallback, listingGoesToTheBackendOfTheLastSuccessfulOpen)
{
    const auto countThrough = [this]() -> const FakeFtdiDriver* {
        first->clearLog();
        second->clearLog();
        std::uint32_t count = 0;
        EXPECT_EQ(composite.countDevices(count), ftdi::Ok);
        if (first->callsOf(Call::ListDevices).size() == 1 && second->calls().empty())
            return first.get();
        if (second->callsOf(Call::ListDevices).size() == 1 && first->calls().empty())
            return second.get();
        return nullptr;
    };
    EXPECT_EQ(countThrough(), first.get()) << "before any open";

    first->refuseOpen(ftdi::DeviceNotOpened, OpenProblem::Busy, {});
    const ftdi::Handle handle = open();
    EXPECT_EQ(countThrough(), second.get());
    composite.close(handle);
    // A failed open changes nothing.
    second->refuseOpen(ftdi::DeviceNotOpened, OpenProblem::Busy, {});
    open(ftdi::DeviceNotOpened);
    EXPECT_EQ(countThrough(), second.get());

    first->clearFailures();
    open();
    EXPECT_EQ(countThrough(), first.get());
}

TEST_F(Fallback, whenNeitherOpensTheMorePreciseProblemIsReported)
{
    // What an open reports when it fails.
    struct Report {
        ftdi::Status status;
        OpenProblem problem;
        const char* detail;
    };
    // Each backend's refusal, none where it sees no device, and what the composite reports.
    struct Case {
        const char* name;
        std::optional<Report> first;
        std::optional<Report> second;
        Report reported;
    };
    const std::vector<Case> cases = {
        {"both find it busy: the second names the holder",
         Report{ftdi::DeviceNotOpened, OpenProblem::Busy, "held by another program or ftdi_sio"},
         Report{ftdi::DeviceNotOpened, OpenProblem::Busy, "/dev/ttyUSB0 is open in process 7"},
         {ftdi::DeviceNotOpened, OpenProblem::Busy, "/dev/ttyUSB0 is open in process 7"}},
        {"the second may not use it",
         Report{ftdi::DeviceNotOpened, OpenProblem::Busy, "held"},
         Report{ftdi::DeviceNotOpened, OpenProblem::NoPermission, "no udev rule"},
         {ftdi::DeviceNotOpened, OpenProblem::NoPermission, "no udev rule"}},
        {"only the first sees a device",
         Report{ftdi::DeviceNotOpened, OpenProblem::Busy, "held"},
         std::nullopt,
         {ftdi::DeviceNotOpened, OpenProblem::Busy, "held"}},
        {"the first fails, the second finds it taken",
         Report{ftdi::IoError, OpenProblem::Failed, "status 4"},
         Report{ftdi::DeviceNotOpened, OpenProblem::Busy, "claimed"},
         {ftdi::DeviceNotOpened, OpenProblem::Busy, "claimed"}},
        {"no device at all",
         std::nullopt,
         std::nullopt,
         {ftdi::DeviceNotFound, OpenProblem::None, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedFake* fakes[] = {first.get(), second.get()};
        const std::optional<Report>* refusals[] = {&c.first, &c.second};
        for (int i = 0; i < 2; ++i) {
            fakes[i]->clearFailures();
            if (*refusals[i]) {
                fakes[i]->plug();
                fakes[i]->refuseOpen((*refusals[i])->status, (*refusals[i])->problem,
                                     (*refusals[i])->detail);
            } else {
                fakes[i]->unplug();
            }
        }
        const auto logged = log.size();
        ftdi::Handle handle = reinterpret_cast<ftdi::Handle>(std::uintptr_t{0xBAD});
        EXPECT_EQ(composite.open(0, &handle), c.reported.status);
        EXPECT_EQ(handle, reinterpret_cast<ftdi::Handle>(std::uintptr_t{0xBAD}));
        EXPECT_EQ(composite.openProblem().kind, c.reported.problem);
        EXPECT_EQ(composite.openProblem().detail, c.reported.detail);
        EXPECT_EQ(log.size(), logged) << "nothing serves, nothing logged";
    }

    first->clearFailures();
    first->plug();
    const ftdi::Handle handle = open();
    EXPECT_EQ(composite.openProblem().kind, OpenProblem::None) << "a success clears the problem";
    composite.close(handle);
}

} // namespace
