// The start sequence and the presence monitor that follows the cable.
#include "FormFixture.h"

#include "IdentityAnswer.h"
#include "Presence.h"

#include <QSignalSpy>

#include <future>
#include <thread>

using Call = FakeFtdiDriver::Call;

class StartSequence : public FormFixture {};

TEST_F(StartSequence, withoutADeviceTheWindowIsReadyInEnglishWithStartEnabled)
{
    start();
    EXPECT_EQ(form->step(), WizardStep::SwitchOnInServiceMode);
    EXPECT_EQ(form->language(), Language::English);
    EXPECT_EQ(form->windowTitle(), "ZANTRO VIRERORA UPDATER");
    EXPECT_EQ(ui.Lap1->text(), "looking...");
    EXPECT_EQ(ui.Step1->text(), "Step 1: turn Virerora on in Service mode");
    EXPECT_TRUE(ui.Comment->text().startsWith("It is simple to upgrade"));
    for (QLabel* step :
         {ui.Step1, ui.Step2, ui.Step3, ui.Step4, ui.Step5, ui.Step6, ui.Step7, ui.Step8})
        EXPECT_FALSE(step->isEnabled()) << step->objectName().toStdString();
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_EQ(ui.GoBtn->text(), "Start");
    EXPECT_EQ(ui.SW1->text(), "4410");
    EXPECT_EQ(ui.SW2->text(), "1.51");
    EXPECT_EQ(ui.SW5->text(), "2.13");
    EXPECT_EQ(ui.SW3->text(), "Main + Disp");
    EXPECT_EQ(ui.SW6->text(), "-----");
    EXPECT_EQ(ui.SW7->text(), "-----");
    EXPECT_TRUE(ui.SW4->text().isEmpty());
    EXPECT_TRUE(ui.Timer1->isActive());
    EXPECT_EQ(ui.Timer1->interval(), 1000);
    EXPECT_FALSE(D2XXUnit::ReportErrors);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(unhandled.empty());
    // Close before open, both silent.
    ASSERT_EQ(fake->calls().size(), 2u);
    EXPECT_EQ(fake->calls()[0].call, Call::Close);
    EXPECT_EQ(fake->calls()[1].call, Call::Open);
}

TEST_F(StartSequence, aDeviceThereAtStartEnablesStartOnlyAtTheFirstTick)
{
    fake->plug();
    start();
    EXPECT_FALSE(ui.GoBtn->isEnabled());
    EXPECT_FALSE(form->connected());
    EXPECT_EQ(fake->openHandles(), 1);

    form->Timer1Timer();
    EXPECT_TRUE(form->connected());
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_EQ(form->windowTitle(), "ZANTRO VIRERORA UPDATER (Virerora found)");
    EXPECT_EQ(ui.Lap1->text(), "found");
    EXPECT_EQ(fake->openHandles(), 1) << "the tick closed the start's handle and opened anew";
}

// The program begins the probe on a thread of its own while the window is built. The window
// takes the result when first shown: its first picture is what its own probe would have shown,
// and the device is probed once.
TEST_F(StartSequence, aProbeBegunBeforeTheWindowDecidesItsFirstPicture)
{
    const struct {
        const char* name;
        bool plugged;
        bool refused;
        bool startEnabled; // at once, before any tick
        bool hint;
    } cases[] = {
        {"no device", false, false, true, false},
        {"a device", true, false, false, false},
        {"a device another program holds", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.plugged)
            fake->plug();
        if (c.refused)
            fake->refuseOpen(ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy);
        form->UseStartupProbe(std::async(std::launch::async, ProbeAtStartup));
        start();
        EXPECT_EQ(ui.GoBtn->isEnabled(), c.startEnabled);
        EXPECT_EQ(ui.UsbHint->isVisible(), c.hint);
        EXPECT_FALSE(form->connected());
        EXPECT_EQ(fake->callsOf(Call::Open).size(), 1u);
        EXPECT_EQ(fake->openHandles(), c.plugged && !c.refused ? 1 : 0);
        EXPECT_FALSE(D2XXUnit::ReportErrors);

        form->Timer1Timer();
        EXPECT_EQ(form->connected(), c.plugged && !c.refused);
        EXPECT_TRUE(ui.GoBtn->isEnabled());
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(unhandled.empty());
    }
}

class PresenceMonitor : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        start();
        fake->clearLog();
    }
    std::vector<Call> callKinds() const
    {
        std::vector<Call> kinds;
        for (const auto& r : fake->calls())
            kinds.push_back(r.call);
        return kinds;
    }
};

TEST_F(PresenceMonitor, connectsOnceThePlugIsInAndSetsBothTimeOutsTo500)
{
    form->Timer1Timer();
    EXPECT_FALSE(form->connected()) << "nothing plugged in";
    EXPECT_EQ(callKinds(), (std::vector<Call>{Call::Close, Call::Open}));

    fake->plug();
    fake->clearLog();
    D2XXUnit::ReportErrors = true;
    form->Timer1Timer();
    EXPECT_FALSE(D2XXUnit::ReportErrors) << "every tick switches reporting off";
    EXPECT_TRUE(form->connected());
    EXPECT_EQ(callKinds(),
              (std::vector<Call>{Call::Close, Call::Open, Call::ResetDevice, Call::SetTimeouts,
                                 Call::ListDevices, Call::ListDevices}));
    EXPECT_EQ(fake->readTimeout(), 500u);
    EXPECT_EQ(fake->writeTimeout(), 500u);

    fake->clearLog();
    form->Timer1Timer();
    EXPECT_EQ(callKinds(), (std::vector<Call>{Call::GetQueueStatus})) << "connected: poll only";
    EXPECT_TRUE(form->connected());
}

TEST_F(PresenceMonitor, losingTheDeviceEnablesTheButtonOnlyWhileTheWizardWaitsForIt)
{
    for (WizardStep step : {WizardStep::SwitchOnAndRead, WizardStep::SelectPcSetup}) {
        SCOPED_TRACE(int(step));
        fake->plug();
        form->Timer1Timer();
        ASSERT_TRUE(form->connected());
        TForm1TestAccess::setStep(*form, step);
        TForm1TestAccess::setButtonEnabled(*form, false);

        fake->unplug();
        form->Timer1Timer();
        EXPECT_FALSE(form->connected());
        EXPECT_EQ(form->windowTitle(), "ZANTRO VIRERORA UPDATER");
        EXPECT_EQ(ui.Lap1->text(), "looking...");
        EXPECT_EQ(ui.GoBtn->isEnabled(), step == WizardStep::SwitchOnAndRead);
        EXPECT_TRUE(ui.Timer1->isActive());
    }
}

TEST_F(PresenceMonitor, twoDevicesAreEachDescribedAndTheFirstIsOpened)
{
    fake->plug({"Virerora A", "Other B"});
    form->Timer1Timer();
    const auto listings = fake->callsOf(Call::ListDevices);
    ASSERT_EQ(listings.size(), 3u);
    EXPECT_EQ(listings[1].b, 0u);
    EXPECT_EQ(listings[2].b, 1u);
    EXPECT_EQ(D2XXUnit::DeviceDescription, "Other B");
    EXPECT_EQ(fake->callsOf(Call::Open).back().a, 0u);
    EXPECT_EQ(ui.Lap1->text(), "found");
}

TEST_F(PresenceMonitor, replugWhileConnectedIsSeenAsLossThenNewConnection)
{
    fake->plug();
    form->Timer1Timer();
    fake->unplug();
    fake->plug();
    form->Timer1Timer(); // the old handle's poll fails
    EXPECT_FALSE(form->connected());
    form->Timer1Timer(); // closes the stale handle, opens the device again
    EXPECT_TRUE(form->connected());
    EXPECT_EQ(fake->openHandles(), 1);
}

// The monitor's own timer, not a call in its place, firing while the identity capture and the
// transfer wait: each of its ticks polls the queue of the link the work uses, and the button
// stays off until the work is done. (The timer is made quick here; the waits handle the
// window's events as they do at every interval.)
TEST_F(PresenceMonitor, itsOwnTimerFiringInsideTheCaptureAndTheTransferLeavesButtonAndLinkAlone)
{
    using namespace std::chrono_literals;
    for (const bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "transfer" : "capture");
        TearDown();
        SetUp();
        if (transfer)
            upToTransfer();
        else
            upToPcSetup();
        const ftdi::Handle held = D2XXUnit::FTHandle;
        ASSERT_NE(held, nullptr);
        fake->clearLog();
        ui.Timer1->start(1);
        QSignalSpy ticks(ui.Timer1, &QTimer::timeout);
        int passes = 0;
        bool buttonCameBack = false;
        duringWait = [&] {
            // FUNC is pressed a while after the request, so the capture polls meanwhile.
            if (!transfer && ++passes == 100)
                fake->deliver(IdentityAnswer({}));
            // Real time for the real timer to come due, until it has fired a few times.
            if (ticks.count() < 5)
                std::this_thread::sleep_for(2ms);
            buttonCameBack |= ui.GoBtn->isEnabled();
        };
        press();
        duringWait = nullptr;

        EXPECT_GE(ticks.count(), 5) << "the timer fired inside the work";
        EXPECT_FALSE(buttonCameBack);
        EXPECT_EQ(form->step(), transfer ? WizardStep::RemoveCable : WizardStep::LastWarning);
        EXPECT_TRUE(form->connected());
        EXPECT_EQ(D2XXUnit::FTHandle, held);
        const auto polls = fake->callsOf(Call::GetQueueStatus);
        EXPECT_GE(polls.size(), std::size_t(ticks.count())) << "a poll each tick";
        for (const auto& r : fake->calls()) {
            if (r.call != Call::Open && r.call != Call::ListDevices) {
                EXPECT_EQ(r.handle, held) << "call " << r.index << " on another handle";
            }
        }
        EXPECT_TRUE(fake->callsOf(Call::Close).empty()) << "no tick closed the link";
        // The identity request opens on purpose and is refused: the monitor holds the device.
        EXPECT_EQ(fake->callsOf(Call::Open).size(), transfer ? 0u : 1u);
    }
}
