// The 43 s while the device flashes itself, on the virtual clock: the user is never sent on
// before the whole wait has passed, however early the window's timer fires.
#include "WizardFixture.h"

using namespace std::chrono;
using namespace std::chrono_literals;

class WizardFlashWait : public WizardFixture {
protected:
    // A complete transfer; the wait has just begun.
    void upToFlashWait()
    {
        upToTransfer();
        press();
        ASSERT_EQ(wizard->Step(), WizardStep::RemoveCable);
        ASSERT_EQ(window.callsBesideShow(), WindowCalls{StartFlashTimerCall(43000ms)});
        window.calls.clear();
    }
};

TEST_F(WizardFlashWait, aTimerFiredEarlyIsReArmedForTheRestAndOnlyThenSendsTheUserOn)
{
    const struct {
        const char* name;
        nanoseconds firesAfter;
        milliseconds rest; // the timer's new interval
        int countdown;     // seconds shown meanwhile
    } cases[] = {
        {"at once", 0ns, 43000ms, 43},
        {"half-way", 21500ms, 21500ms, 22},
        {"a millisecond short", 42999ms, 1ms, 1},
        {"a microsecond short", 43s - 1us, 1ms, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToFlashWait();
        clock.advance(c.firesAfter);
        wizard->FlashTimerFired();

        EXPECT_EQ(window.calls, WindowCalls{StartFlashTimerCall(c.rest)});
        WizardView shown = view();
        EXPECT_FALSE(shown.buttonEnabled) << "the user must not be sent on";
        EXPECT_EQ(shown.caption, Caption::Update);
        EXPECT_EQ(shown.explanation, Explanation::UpdateStarts);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Countdown);
        EXPECT_EQ(shown.progress.value, c.countdown);

        // The re-armed timer fires at the deadline, and only then does the wait end.
        window.calls.clear();
        clock.advance(43s - c.firesAfter);
        wizard->FlashTimerFired();
        EXPECT_EQ(window.calls, WindowCalls{StopFlashTimerCall});
        shown = view();
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_EQ(shown.caption, Caption::NextStep);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(wizard->Step(), WizardStep::RemoveCable);
    }
}

// At or after the deadline, or with no wait begun, the wait ends whatever the step; only state
// 7, where the wait belongs, gets the "Next step" caption, in the language of the moment.
TEST_F(WizardFlashWait, atOrAfterTheDeadlineTheButtonComesBackAndTheTimerStops)
{
    const struct {
        WizardStep step;
        bool begun; // the transfer ran and began the wait
        nanoseconds firesAfter;
    } cases[] = {
        {WizardStep::RemoveCable, true, 43s},     {WizardStep::RemoveCable, true, 60s},
        {WizardStep::SelectPcSetup, true, 43s},   {WizardStep::SwitchOnAndRead, true, 50s},
        {WizardStep::SelectPcSetup, false, 0s},   {WizardStep::Transfer, false, 0s},
        {WizardStep::SwitchOnAndRead, false, 0s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << int(c.step) << (c.begun ? ", begun, fired after " : ", fired ")
                     << duration_cast<seconds>(c.firesAfter).count() << " s");
        fresh();
        if (c.begun) {
            upToFlashWait();
        } else {
            upToTransfer(); // "UPDATE", the button on
            setButton(false);
        }
        wizard->ChooseLanguage(Language::Danish);
        setStep(c.step);
        clock.advance(c.firesAfter);
        wizard->FlashTimerFired();

        EXPECT_EQ(window.calls, WindowCalls{StopFlashTimerCall});
        const WizardView shown = view();
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(wizard->Step(), c.step);
        if (c.step == WizardStep::RemoveCable) {
            EXPECT_EQ(shown.caption, Caption::NextStep);
            EXPECT_EQ(shown.captionLanguage, Language::Danish);
        } else {
            EXPECT_EQ(shown.caption, Caption::Update);
            EXPECT_EQ(shown.captionLanguage, Language::English);
        }

        // A late second firing finds no wait to re-arm.
        window.calls.clear();
        wizard->FlashTimerFired();
        EXPECT_EQ(window.calls, WindowCalls{StopFlashTimerCall});
    }
}

// The device lost and found again while it flashes itself: the new connect gives the button
// back, still "UPDATE", and a press runs state 7 at once. The wait's end then finds state 8: the
// button comes back and the countdown goes, but "Next step" is state 7's alone.
TEST_F(WizardFlashWait, aReconnectDuringTheWaitLetsTheUserOnAndItsEndThenLeavesTheCaption)
{
    const struct {
        const char* name;
        seconds replugAt;   // after the wait began
        seconds firesAfter; // the timer's first firing
    } cases[] = {
        {"replugged early, the timer on time", 2s, 43s},
        {"replugged late, the timer early", 41s, 42s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToFlashWait();
        clock.advance(c.replugAt);
        unplugAndTick();
        EXPECT_FALSE(view().buttonEnabled) << "a loss in state 7 gives nothing back";
        plugAndTick();
        WizardView shown = view();
        EXPECT_TRUE(shown.buttonEnabled) << "the new connect gives it back";
        EXPECT_EQ(shown.caption, Caption::Update);
        EXPECT_EQ(shown.explanation, Explanation::UpdateStarts);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Countdown);
        EXPECT_EQ(wizard->Step(), WizardStep::RemoveCable);

        press();
        shown = view();
        EXPECT_EQ(wizard->Step(), WizardStep::SwitchOnAndRead);
        EXPECT_EQ(shown.explanation, Explanation::RemoveCable);
        EXPECT_EQ(shown.stepLit, Lit({7}));
        EXPECT_FALSE(shown.buttonEnabled) << "waits for the cable to go";
        EXPECT_EQ(shown.caption, Caption::Update);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Countdown) << "the device still flashes";
        EXPECT_EQ(shown.progress.value, int((43s - c.replugAt).count()));
        EXPECT_TRUE(window.callsBesideShow().empty()) << "the wait runs on";

        clock.advance(c.firesAfter - c.replugAt);
        wizard->FlashTimerFired();
        if (c.firesAfter < 43s) {
            EXPECT_EQ(window.calls, WindowCalls{StartFlashTimerCall(43s - c.firesAfter)});
            EXPECT_FALSE(view().buttonEnabled) << "not before the whole wait";
            window.calls.clear();
            clock.advance(43s - c.firesAfter);
            wizard->FlashTimerFired();
        }
        EXPECT_EQ(window.calls, WindowCalls{StopFlashTimerCall});
        shown = view();
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_EQ(shown.caption, Caption::Update) << "no \"Next step\" outside state 7";
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(shown.explanation, Explanation::RemoveCable);
        EXPECT_EQ(shown.stepLit, Lit({7}));
        EXPECT_EQ(wizard->Step(), WizardStep::SwitchOnAndRead);
    }
}

// Whole seconds left, rounded up: it shows 0 no earlier than the end.
TEST_F(WizardFlashWait, theCountdownShowsTheSecondsLeftRoundedUp)
{
    upToFlashWait();
    const struct {
        nanoseconds elapsed;
        int shown;
    } steps[] = {
        {0ns, 43}, {1ns, 43},      {1s - 1ns, 43}, {1s, 42}, {21500ms, 22},
        {42s, 1},  {43s - 1ns, 1}, {43s, 0},       {50s, 0},
    };
    nanoseconds elapsed{};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.elapsed.count());
        clock.advance(s.elapsed - elapsed);
        elapsed = s.elapsed;
        const ProgressView progress = view().progress;
        EXPECT_EQ(progress.mode, ProgressView::Mode::Countdown);
        EXPECT_EQ(progress.value, s.shown);
        EXPECT_EQ(progress.maximum, 43);
    }
    EXPECT_FALSE(view().buttonEnabled) << "only the timer ends the wait";
}
