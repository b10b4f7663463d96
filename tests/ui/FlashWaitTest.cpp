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
        ASSERT_TRUE(form->Timer2->isActive());
        ASSERT_FALSE(form->GoBtn->isEnabled());

        int lastCountdown = form->TransferProgress->value();
        bool countdownRose = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (form->TransferProgress->isVisible()) {
                    countdownRose |= form->TransferProgress->value() > lastCountdown;
                    lastCountdown = form->TransferProgress->value();
                }
                return form->GoBtn->isEnabled();
            },
            5000));
        const auto waited = nanoseconds(sinceTransfer.nsecsElapsed());
        EXPECT_GE(waited, Wait) << "ended " << duration_cast<microseconds>(Wait - waited).count()
                                << " us early";
        EXPECT_LT(waited, Wait + milliseconds(1000)) << "and not much later either";
        EXPECT_FALSE(form->Timer2->isActive());
        EXPECT_FALSE(form->TransferProgress->isVisible()) << "the countdown ends with the wait";
        EXPECT_FALSE(countdownRose);
        EXPECT_EQ(form->GoBtn->text(), "Next step");
    }
}
