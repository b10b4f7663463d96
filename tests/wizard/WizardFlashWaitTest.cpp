// The 43 s while the device flashes itself, on the virtual clock: the user is never sent on
// before the whole wait has passed, however early the window's timer fires.
#include "WizardFixture.h"
#include "DispUnit.h"
#include "MainImage.h"

#include <optional>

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
        EXPECT_EQ(shown.explanation, Explanation::CableLostWhileStarting) << "the loss said";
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

// A transfer reported whole tells nothing of what the device read: a cable pulled in the last
// kilobytes leaves every write done, and the monitor then sees the device go early in the wait,
// as it does for a pull while the device flashes. Either way the owner is told to look for
// "FLASHED" once the countdown is over; the countdown, the button and the steps go on as before.
// That text stays through a language switch, like a failure's, until the next press.
TEST_F(WizardFlashWait, aDeviceLostWithinTheWaitTellsTheOwnerToLookForFlashed)
{
    enum class Outcome {
        Complete,
        CompleteAfterTheLoss, // the monitor saw the device go in the last image's pause
        StartNotConfirmed,
    };
    const struct {
        const char* name;
        Outcome outcome;
        std::optional<nanoseconds> lostAt; // after the wait began; none: never lost
        bool timerFiredFirst;              // the wait ended before the loss
        Explanation shown;                 // once the loss is seen
        Explanation afterDanish;           // a language button pressed then
    } cases[] = {
        {"lost 2 s into the wait", Outcome::Complete, 2s, false,
         Explanation::CableLostWhileStarting, Explanation::CableLostWhileStarting},
        {"lost a microsecond before its end", Outcome::Complete, 43s - 1us, false,
         Explanation::CableLostWhileStarting, Explanation::CableLostWhileStarting},
        {"lost before the transfer ended", Outcome::CompleteAfterTheLoss, 0s, false,
         Explanation::CableLostWhileStarting, Explanation::CableLostWhileStarting},
        {"lost at its end, the timer late", Outcome::Complete, 43s, false,
         Explanation::UpdateStarts, Explanation::Intro},
        {"lost after it ended", Outcome::Complete, 50s, true, Explanation::UpdateStarts,
         Explanation::Intro},
        {"never lost", Outcome::Complete, std::nullopt, false, Explanation::UpdateStarts,
         Explanation::Intro},
        // No countdown began: the start command may not have arrived, and that text already
        // tells the owner what to do, whatever the cable does next.
        {"lost after a start not confirmed", Outcome::StartNotConfirmed, 2s, false,
         Explanation::StartNotConfirmed, Explanation::StartNotConfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToTransfer();
        switch (c.outcome) {
        case Outcome::Complete: press(); break;
        case Outcome::CompleteAfterTheLoss:
            unplugAndTick();
            // As the transfer's press leaves them, with every write reported done.
            setStep(WizardStep::RemoveCable);
            WizardTestAccess::setStepLit(*wizard, Lit({6}));
            WizardTestAccess::finishTransfer(
                *wizard, {std::uint32_t(MainSendLength + DisplaySendLength), true, true});
            break;
        case Outcome::StartNotConfirmed:
            fake->failCall(FakeFtdiDriver::Call::Write, 9, {ftdi::IoError, 0});
            press();
            break;
        }
        const bool countsDown = c.outcome != Outcome::StartNotConfirmed;
        ASSERT_EQ(wizard->Step(), countsDown ? WizardStep::RemoveCable : WizardStep::Finish);
        window.calls.clear();

        if (c.timerFiredFirst) {
            clock.advance(43s);
            wizard->FlashTimerFired();
            clock.advance(*c.lostAt - 43s);
        } else if (c.lostAt) {
            clock.advance(*c.lostAt);
        }
        if (c.lostAt && wizard->Connected())
            unplugAndTick();
        WizardView shown = view();
        EXPECT_EQ(shown.explanation, c.shown);
        EXPECT_EQ(shown.stepLit, Lit({6}));
        EXPECT_EQ(shown.sent, "71280 Bytes");
        if (countsDown && !c.timerFiredFirst) {
            EXPECT_FALSE(shown.buttonEnabled) << "the device gets its whole wait";
            EXPECT_EQ(shown.caption, Caption::Update);
            EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Countdown) << "it counts on";
            EXPECT_TRUE(window.callsBesideShow().empty()) << "the wait's timer runs on";
        }

        wizard->ChooseLanguage(Language::Danish);
        EXPECT_EQ(view().explanation, c.afterDanish);
        if (!countsDown)
            continue;

        if (!c.timerFiredFirst) {
            clock.advance(43s - c.lostAt.value_or(0s));
            wizard->FlashTimerFired();
        }
        shown = view();
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_EQ(shown.caption, Caption::NextStep);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(shown.explanation, c.afterDanish) << "the wait's end leaves the text";

        // The next press goes on as ever, and its text replaces the doubt.
        press();
        shown = view();
        EXPECT_EQ(wizard->Step(), WizardStep::SwitchOnAndRead);
        EXPECT_EQ(shown.explanation, Explanation::RemoveCable);
        EXPECT_EQ(shown.buttonEnabled, c.lostAt.has_value()) << "the cable is out already";
        wizard->ChooseLanguage(Language::English);
        EXPECT_EQ(view().explanation, Explanation::Intro) << "no doubt left over";
    }
}
