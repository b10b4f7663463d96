// The window's first showing and the presence monitor's ticks: the device coming and going,
// why a plugged device cannot be opened, and the other adapters counted beside it.
#include "WizardFixture.h"

#include "DispUnit.h"
#include "ExpectedTransfer.h"
#include "MainImage.h"
#include "Trace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

using Call = FakeFtdiDriver::Call;

class WizardMonitor : public WizardFixture {};

TEST_F(WizardMonitor, theStartShowsStepOneInEnglishAndLeavesTheButtonToTheProbe)
{
    using P = ftdi::OpenProblem;
    const struct {
        const char* name;
        bool plugged;
        P refusal;                         // the open fails for this reason
        std::optional<StartupProbe> probe; // begun before the window
        bool button;
        P problem;
    } cases[] = {
        {"no device", false, P::None, {}, true, P::None},
        // Held open for the monitor's first tick, which enables the button.
        {"a device", true, P::None, {}, false, P::None},
        {"a device another program holds", true, P::Busy, {}, true, P::Busy},
        {"a probe begun before", true, P::None,
         StartupProbe{ftdi::DeviceNotOpened, {P::NoPermission, "/dev/bus/usb"}}, true,
         P::NoPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.plugged)
            fake->plug();
        if (c.refusal != P::None)
            fake->refuseOpen(ftdi::DeviceNotOpened, c.refusal);
        wizard->Start(c.probe);

        const WizardView shown = view();
        EXPECT_EQ(wizard->Step(), WizardStep::SwitchOnInServiceMode);
        EXPECT_EQ(wizard->CurrentLanguage(), Language::English);
        EXPECT_EQ(shown.language, Language::English);
        EXPECT_EQ(shown.explanation, Explanation::Intro);
        EXPECT_EQ(shown.caption, Caption::Designed);
        EXPECT_EQ(shown.stepLit, Lit({}));
        EXPECT_FALSE(shown.titleSaysFound);
        EXPECT_FALSE(shown.device.statusSaysFound);
        EXPECT_FALSE(shown.device.recordShown);
        EXPECT_EQ(shown.buttonEnabled, c.button);
        EXPECT_EQ(shown.usbProblem, c.problem);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(shown.software.model, "4410");
        EXPECT_EQ(shown.software.mainVersion, "1.51");
        EXPECT_EQ(shown.software.displayVersion, "2.13");
        EXPECT_EQ(shown.sent, "");
        EXPECT_EQ(window.calls, WindowCalls{StartMonitorCall});
        EXPECT_FALSE(wizard->Connected()) << "only a tick connects";
        if (c.probe) {
            EXPECT_TRUE(fake->calls().empty()) << "probed once, before the window";
        }
    }
}

// Whatever the step, the device's coming enables the button; its going only where the wizard
// waits for it, at "switch it on and read".
TEST_F(WizardMonitor, aConnectEnablesTheButtonAtAnyStepALossOnlyAtStep8)
{
    for (int step = 0; step <= 13; ++step) {
        SCOPED_TRACE(step);
        fresh();
        start();
        WizardTestAccess::setStep(*wizard, static_cast<std::uint8_t>(step));
        setButton(false);

        plugAndTick();
        EXPECT_TRUE(wizard->Connected());
        EXPECT_TRUE(view().titleSaysFound);
        EXPECT_TRUE(view().device.statusSaysFound);
        EXPECT_TRUE(view().buttonEnabled);

        setButton(false);
        tick();
        EXPECT_FALSE(view().buttonEnabled) << "staying connected changes nothing";

        unplugAndTick();
        EXPECT_FALSE(wizard->Connected());
        EXPECT_FALSE(view().titleSaysFound);
        EXPECT_FALSE(view().device.statusSaysFound);
        EXPECT_EQ(view().buttonEnabled, step == 8);
        EXPECT_EQ(wizard->Step(), WizardStep{static_cast<std::uint8_t>(step)});
        EXPECT_TRUE(window.calls.empty()) << "a tick asks nothing of the window";
    }
}

TEST_F(WizardMonitor, aCountOfZeroShowsTheTitleButLeavesWordAndButton)
{
    start();
    fake->plug();
    setButton(false);
    fake->failCall(Call::ListDevices, 1, {ftdi::IoError, 0}); // the count fails; none before
    tick();
    EXPECT_TRUE(wizard->Connected());
    EXPECT_TRUE(view().titleSaysFound);
    EXPECT_FALSE(view().device.statusSaysFound);
    EXPECT_FALSE(view().buttonEnabled);
}

// A language without texts: the link and the button follow the device, the texts stay.
TEST_F(WizardMonitor, withoutTextsForTheLanguageOnlyTheTextsStay)
{
    start();
    WizardTestAccess::setLanguage(*wizard, Language{7});
    fake->plug();
    setButton(false);
    tick();
    EXPECT_TRUE(wizard->Connected());
    EXPECT_TRUE(view().buttonEnabled);
    EXPECT_FALSE(view().titleSaysFound);
    EXPECT_FALSE(view().device.statusSaysFound);

    // Connected in English, lost without texts.
    fresh();
    start();
    plugAndTick();
    setStep(WizardStep::SwitchOnAndRead);
    setButton(false);
    WizardTestAccess::setLanguage(*wizard, Language{7});
    unplugAndTick();
    EXPECT_FALSE(wizard->Connected());
    EXPECT_TRUE(view().buttonEnabled);
    EXPECT_TRUE(view().titleSaysFound);
    EXPECT_TRUE(view().device.statusSaysFound);

    // A language with texts says again what the link is.
    wizard->ChooseLanguage(Language::German);
    EXPECT_FALSE(view().titleSaysFound);
    EXPECT_FALSE(view().device.statusSaysFound);
}

TEST_F(WizardMonitor, aDeviceThatCannotBeOpenedShowsWhyUntilItIsGone)
{
    for (ftdi::OpenProblem problem : {ftdi::OpenProblem::NoPermission, ftdi::OpenProblem::Busy,
                                      ftdi::OpenProblem::Failed, ftdi::OpenProblem::NoDriver}) {
        SCOPED_TRACE(int(problem));
        fresh();
        start();
        setButton(false);
        fake->plug();
        fake->refuseOpen(ftdi::DeviceNotOpened, problem, "why, for a support trace");
        tick();
        EXPECT_EQ(view().usbProblem, problem);
        EXPECT_FALSE(wizard->Connected());
        EXPECT_FALSE(view().buttonEnabled);
        EXPECT_FALSE(view().titleSaysFound);
        tick();
        EXPECT_EQ(view().usbProblem, problem) << "stays while the open fails";

        unplugAndTick();
        EXPECT_EQ(view().usbProblem, ftdi::OpenProblem::None);
    }
}

// FTDI's count takes in every FTDI adapter on the PC, and the updater opens only the first: the
// view carries how many there were at the connect, for the hint, until the device goes.
TEST_F(WizardMonitor, moreThanOneAdapterAtTheConnectIsCountedForTheHintUntilTheDeviceGoes)
{
    using P = ftdi::OpenProblem;
    const std::vector<std::string> two{"Virerora", "FT232R USB UART"};
    const struct {
        const char* name;
        std::function<void()> happen;
        bool connected;
        std::uint32_t adapters;
        P problem;
    } cases[] = {
        {"two adapters",
         [&] {
             fake->plug(two);
             tick();
         },
         true, 2, P::None},
        {"three adapters",
         [&] {
             fake->plug({"Virerora", "Other", "Another"});
             tick();
         },
         true, 3, P::None},
        {"one adapter", [&] { plugAndTick(); }, true, 0, P::None},
        // A connected tick counts nothing; the count of the connect stands.
        {"two, still connected",
         [&] {
             fake->plug(two);
             tick();
             tick();
         },
         true, 2, P::None},
        {"two, then the device lost",
         [&] {
             fake->plug(two);
             tick();
             unplugAndTick();
         },
         false, 0, P::None},
        {"two, then plugged in again alone",
         [&] {
             fake->plug(two);
             tick();
             unplugAndTick();
             plugAndTick();
         },
         true, 0, P::None},
        // The first adapter another program holds: why it cannot be opened is what helps.
        {"two, the first held by another program",
         [&] {
             fake->plug(two);
             fake->refuseOpen(ftdi::DeviceNotOpened, P::Busy);
             tick();
         },
         false, 0, P::Busy},
        {"two, then lost, then held by another program",
         [&] {
             fake->plug(two);
             tick();
             unplugAndTick();
             fake->plug(two);
             fake->refuseOpen(ftdi::DeviceNotOpened, P::Busy);
             tick();
         },
         false, 0, P::Busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        start();
        c.happen();
        EXPECT_EQ(wizard->Connected(), c.connected);
        EXPECT_EQ(view().adaptersListed, c.adapters);
        EXPECT_EQ(view().usbProblem, c.problem);
    }
}

// The capture and the transfer handle the window's events while they wait, so the monitor ticks
// in the middle of them. A tick that finds the device still there polls its queue on the link
// the work uses and nothing more, and leaves the button off; only a new connect gives it back,
// and the press that allows is ignored until the work is done.
TEST_F(WizardMonitor, ticksInsideTheCaptureAndTheTransferLeaveButtonAndLinkAloneUntilAReconnect)
{
    const std::vector<Bytes> identity{LeadInFrame, IdentifyFrame};
    const std::vector<Bytes> transfer =
        ExpectedTransferWrites(std::span(MainImage).first(MainSendLength),
                               std::span(DisplayImage).first(DisplaySendLength));
    // The device on the new connection has forgotten the announcement: nothing follows it.
    const std::vector<Bytes> announced{LeadInFrame, FrameBytes(0x07)};
    const struct {
        const char* name;
        WizardStep step;
        // The cable is pulled and plugged in again: in the capture once the answer has been
        // read, in the transfer in the pause before the main image, which ends it there.
        bool replug;
        WizardStep next;
        const std::vector<Bytes>& writes; // the press's own work, once and whole
    } cases[] = {
        {"capture", WizardStep::ReadIdentity, false, WizardStep::LastWarning, identity},
        {"capture, replugged", WizardStep::ReadIdentity, true, WizardStep::LastWarning, identity},
        {"transfer", WizardStep::Transfer, false, WizardStep::RemoveCable, transfer},
        {"transfer, replugged", WizardStep::Transfer, true, WizardStep::Finish, announced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const bool capture = c.step == WizardStep::ReadIdentity;
        if (capture)
            upToPcSetup();
        else
            upToTransfer();
        fake->clearLog();

        bool answerRead = false;
        fake->afterCall = [&](const FakeFtdiDriver::Record& r) {
            answerRead |= r.call == Call::Read && r.transferred > 0;
        };
        int passes = 0;
        int ticks = 0;
        bool replugged = false;
        duringWait = [&] {
            // One fault says enough; a capture whose answer a tick lost would repeat it for ever.
            if (HasFailure())
                return;
            ++passes;
            // FUNC is pressed a second after the request, so the capture polls meanwhile.
            if (capture && passes == 250)
                fake->deliver(IdentityAnswer({}));
            if (c.replug && !replugged && (answerRead || !capture)) {
                replugged = true;
                unplugAndTick();
                EXPECT_FALSE(wizard->Connected());
                EXPECT_FALSE(view().buttonEnabled) << "a loss here gives nothing back";
                plugAndTick();
                EXPECT_TRUE(wizard->Connected());
                EXPECT_TRUE(view().buttonEnabled) << "a new connect gives the button back";
                const std::size_t writes = fake->writes().size();
                press();
                EXPECT_EQ(wizard->Step(), c.step) << "the press inside ran no state";
                EXPECT_EQ(fake->writes().size(), writes);
                return;
            }
            const ftdi::Handle held = D2XXUnit::FTHandle;
            const bool buttonBefore = view().buttonEnabled;
            const std::size_t callsBefore = fake->calls().size();
            tick();
            ++ticks;
            ASSERT_EQ(fake->calls().size(), callsBefore + 1) << "one bridge call per tick";
            EXPECT_EQ(fake->calls().back().call, Call::GetQueueStatus);
            EXPECT_EQ(fake->calls().back().handle, held);
            EXPECT_TRUE(wizard->Connected());
            EXPECT_EQ(view().buttonEnabled, buttonBefore);
            EXPECT_EQ(buttonBefore, replugged) << "off while the work runs, unless reconnected";
        };
        press();
        duringWait = nullptr;

        EXPECT_GT(ticks, 1);
        EXPECT_EQ(replugged, c.replug);
        EXPECT_EQ(wizard->Step(), c.next);
        EXPECT_EQ(fake->writes(), c.writes);
        EXPECT_TRUE(wizard->Connected());
        EXPECT_FALSE(wizard->PressRunning());
    }
}

namespace {

std::vector<std::string> monitorLines;

void CollectMonitorLine(trace::Channel channel, const std::string& line)
{
    if (channel == trace::Channel::Monitor)
        monitorLines.push_back(line);
}

} // namespace

class WizardMonitorTrace : public WizardMonitor {
protected:
    void SetUp() override
    {
        WizardMonitor::SetUp();
        monitorLines.clear();
        trace::SetSink(CollectMonitorLine);
        trace::Enable(trace::Channel::Monitor, true);
    }
    void TearDown() override
    {
        trace::Enable(trace::Channel::Monitor, false);
        trace::SetSink(nullptr);
        WizardMonitor::TearDown();
    }
};

// A support trace names every adapter found at the connect, so that a helper sees which one the
// updater took; a description that could not be read says so instead of repeating another's.
TEST_F(WizardMonitorTrace, theConnectsLineListsEachDescriptionByIndex)
{
    const struct {
        const char* name;
        std::vector<std::string> plugged;
        int failingListing; // among the listing calls, from 1 (the count); 0: none fails
        const char* line;
    } cases[] = {
        {"one adapter", {"Virerora"}, 0, R"(connected; 1 device(s) listed: 0 "Virerora")"},
        {"two adapters",
         {"Virerora", "FT232R USB UART"},
         0,
         R"(connected; 2 device(s) listed: 0 "Virerora", 1 "FT232R USB UART")"},
        {"the second description unreadable",
         {"Virerora", "FT232R USB UART", "Other"},
         3,
         R"(connected; 3 device(s) listed: 0 "Virerora", 1 (unreadable, status 4), 2 "Other")"},
        {"the count failed", {"Virerora"}, 1, "connected; 0 device(s) listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        start();
        fake->plug(c.plugged);
        if (c.failingListing > 0)
            fake->failCall(Call::ListDevices, c.failingListing, {ftdi::IoError, 0});
        tick();
        EXPECT_EQ(monitorLines, std::vector<std::string>{c.line});
    }
}
