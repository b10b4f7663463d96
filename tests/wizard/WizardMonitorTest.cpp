// The window's first showing and the presence monitor's ticks: the device coming and going,
// and why a plugged device cannot be opened.
#include "WizardFixture.h"

#include <optional>
#include <string>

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
