// The wait while the device flashes itself, on real Qt timers: the user must never be sent on
// before the whole wait has passed, however Qt rounds its timers.
#include "FormFixture.h"

#include "QtMessagePump.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>

using namespace std::chrono;

class FlashWait : public FormFixture {};

TEST_F(FlashWait, neverEndsBeforeItsWholeLength)
{
    start();
    form->UseMessagePump(std::make_unique<QtMessagePump>());
    // Short, so that several waits fit in a test run. Where Qt rounds a timer to a coarse
    // boundary it fires early about every other time, so a few rounds catch it.
    constexpr milliseconds Wait{300};
    TForm1TestAccess::setFlashWait(*form, Wait);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QElapsedTimer sinceTransfer;
        sinceTransfer.start();
        TForm1TestAccess::finishTransfer(*form, {71284, true, true});
        ASSERT_TRUE(ui.Timer2->isActive());
        ASSERT_FALSE(ui.GoBtn->isEnabled());

        int lastCountdown = ui.TransferProgress->value();
        bool countdownRose = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (ui.TransferProgress->isVisible()) {
                    countdownRose |= ui.TransferProgress->value() > lastCountdown;
                    lastCountdown = ui.TransferProgress->value();
                }
                return ui.GoBtn->isEnabled();
            },
            5000));
        const auto waited = nanoseconds(sinceTransfer.nsecsElapsed());
        EXPECT_GE(waited, Wait) << "ended " << duration_cast<microseconds>(Wait - waited).count()
                                << " us early";
        EXPECT_LT(waited, Wait + milliseconds(1000)) << "and not much later either";
        EXPECT_FALSE(ui.Timer2->isActive());
        EXPECT_FALSE(ui.TransferProgress->isVisible()) << "the countdown ends with the wait";
        EXPECT_FALSE(countdownRose);
        EXPECT_EQ(ui.GoBtn->text(), "Next step");
    }
}

TEST_F(FlashWait, aTickBeforeTheDeadlineWaitsOnForTheRest)
{
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        nanoseconds firesAfter;
    } cases[] = {
        {"at once", 0ns},
        {"half-way", 21500ms},
        {"a millisecond short", 42999ms},
        {"a microsecond short", 43s - 1us},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        upToTransfer();
        press();
        ASSERT_EQ(form->step(), WizardStep::RemoveCable);
        const QString comment = ui.Comment->text();
        clock.advance(c.firesAfter);
        form->Timer2Timer(); // Qt fired early

        EXPECT_FALSE(ui.GoBtn->isEnabled()) << "the user must not be sent on";
        EXPECT_EQ(ui.GoBtn->text(), "UPDATE");
        EXPECT_EQ(ui.Comment->text(), comment);
        EXPECT_TRUE(ui.TransferProgress->isVisibleTo(form.get()));
        EXPECT_EQ(ui.TransferProgress->format(), "%v s");
        ASSERT_TRUE(ui.Timer2->isActive()) << "the rest of the wait is still timed";
        EXPECT_GE(milliseconds(ui.Timer2->interval()),
                  duration_cast<milliseconds>(43s - c.firesAfter));

        // The re-armed timer fires at the deadline, and only then does the wait end.
        clock.advance(43s - c.firesAfter);
        form->Timer2Timer();
        EXPECT_TRUE(ui.GoBtn->isEnabled());
        EXPECT_EQ(ui.GoBtn->text(), "Next step");
        EXPECT_FALSE(ui.Timer2->isActive());
        EXPECT_FALSE(ui.TransferProgress->isVisibleTo(form.get()));
    }
}
