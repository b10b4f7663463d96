// The complete update once to record every call it makes into the bridge, then once more for
// each recorded call with that one call failing (and, for reads and writes, also coming back
// short). Whatever fails, the updater must not crash, hang, tell the device to flash after a
// short image write, or leave the user stuck.
#include "FormFixture.h"

#include "Bytes.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>

using Call = FakeFtdiDriver::Call;

namespace {

const Bytes StartFrame = FrameBytes(0x0A);

// Passes of a wait after which the test pulls the cable, and after which a wait that still
// does not end counts as endless.
constexpr int PullCableAfter = 5000;
constexpr int EndlessAfter = 20000;

struct Endless : std::runtime_error {
    Endless()
        : std::runtime_error("endless wait")
    {
    }
};

} // namespace

class FaultSweep : public FormFixture {
protected:
    struct Outcome {
        bool closed = false;
        bool endless = false;
        bool cablePulledInWait = false;
        bool transferWriteFailed = false;
        // After a failed or short write of the transfer: the "update starts" text, the
        // countdown or Timer2, any of which would send the user on as if the device flashed.
        bool flashWaitAfterFailedWrite = false;
        int actions = 0;
    };

    // Plays a user who follows the instructions, replugs when asked to or when stuck, and
    // presses FINISH at the end.
    Outcome runUpdate()
    {
        Outcome outcome;
        int passes = 0;
        duringWait = [&] {
            ++passes;
            if (passes == PullCableAfter && fake->plugged()) {
                outcome.cablePulledInWait = true;
                fake->unplug();
            }
            if (passes > EndlessAfter) {
                outcome.endless = true;
                throw Endless();
            }
        };
        answerIdentity({});
        start();
        for (; outcome.actions < 80 && !outcome.endless; ++outcome.actions) {
            passes = 0;
            QCoreApplication::processEvents();
            if (!form->isVisible()) {
                outcome.closed = true;
                break;
            }
            if (ui.Timer2->isActive()) {
                flashWaitPasses();
            } else if (ui.GoBtn->isEnabled() &&
                       !(form->step() == WizardStep::SwitchOnAndRead && form->connected())) {
                const bool transfer = form->step() == WizardStep::Transfer;
                press();
                if (transfer && aTransferWriteFellShort()) {
                    outcome.transferWriteFailed = true;
                    outcome.flashWaitAfterFailedWrite =
                        ui.Timer2->isActive() || ui.FlashCountdown->isActive() ||
                        ui.Comment->text().startsWith("Now the update starts.");
                }
            } else if (form->step() == WizardStep::SwitchOnAndRead ||
                       form->step() == WizardStep::SelectPcSetup ||
                       form->step() == WizardStep::ReadIdentity) {
                // Waiting for the cable to go or come, or stuck after a failed exchange.
                if (fake->plugged())
                    fake->unplug();
                else
                    fake->plug();
                form->Timer1Timer();
            } else {
                form->Timer1Timer();
            }
        }
        duringWait = nullptr;
        return outcome;
    }

    // A write after the transfer's own time-outs were set that did not write all its bytes.
    [[nodiscard]] bool aTransferWriteFellShort() const
    {
        bool inTransfer = false;
        for (const auto& r : fake->calls()) {
            if (r.call == Call::SetTimeouts && r.a == 3000 && r.b == 5000)
                inTransfer = true;
            if (inTransfer && r.call == Call::Write &&
                (r.status != ftdi::Ok || r.transferred < r.a))
                return true;
        }
        return false;
    }

    // No start frame after an image write that fell short.
    [[nodiscard]] bool startAfterShortImageWrite() const
    {
        bool shortWrite = false;
        for (const auto& r : fake->calls()) {
            if (r.call != Call::Write)
                continue;
            if (r.a > 8 && r.transferred < r.a)
                shortWrite = true;
            if (shortWrite && r.bytes == StartFrame)
                return true;
        }
        return false;
    }
};

TEST_F(FaultSweep, everyFailingCallLeavesTheUserInControl)
{
    const Outcome recorded = runUpdate();
    ASSERT_TRUE(recorded.closed) << "the update without faults reaches FINISH";
    ASSERT_TRUE(unhandled.empty());
    const std::vector<FakeFtdiDriver::Record> calls = fake->calls();

    struct Run {
        std::size_t index;
        FakeFtdiDriver::Failure failure;
    };
    std::vector<Run> runs;
    for (const auto& r : calls) {
        runs.push_back({r.index, {ftdi::IoError, 0}});
        if ((r.call == Call::Read || r.call == Call::Write) && r.a > 1)
            runs.push_back({r.index, {ftdi::Ok, r.a / 2}});
    }

    int passed = 0;
    int failedTransferWrites = 0;
    for (const Run& run : runs) {
        TearDown();
        SetUp();
        fake->failCallAt(run.index, run.failure);
        const Outcome outcome = runUpdate();
        const std::string what = "call " + std::to_string(run.index) + " (" +
                                 std::to_string(static_cast<int>(calls[run.index].call)) +
                                 ") status " + std::to_string(run.failure.status) + " count " +
                                 std::to_string(run.failure.transferred);
        bool ok = true;
        auto check = [&](bool condition, const char* failure) {
            if (!condition) {
                ok = false;
                ADD_FAILURE() << what << ": " << failure;
            }
        };
        check(!outcome.endless, "a wait never ended, even after the cable was pulled");
        check(!startAfterShortImageWrite(), "told the device to flash after a short write");
        check(!outcome.flashWaitAfterFailedWrite,
              "a failed write of the transfer went on to the wait for the flashing");
        check(outcome.closed || ui.GoBtn->isEnabled(), "left the user without a button");
        check(QApplication::activeModalWidget() == nullptr, "left a modal box open");
        // Only the capture may wait without limit, and only while the device is silent.
        if (outcome.cablePulledInWait)
            check(calls[run.index].call == Call::Write || calls[run.index].call == Call::Read ||
                      calls[run.index].call == Call::Purge ||
                      calls[run.index].call == Call::GetQueueStatus ||
                      calls[run.index].call == Call::Open,
                  "a wait other than the identity capture needed the cable pulled");
        passed += ok;
        failedTransferWrites += outcome.transferWriteFailed;
    }
    // Each of the transfer's nine writes, once failing and once short.
    EXPECT_GE(failedTransferWrites, 18);
    std::printf("fault sweep: %zu calls swept, %zu runs, %d passed\n", calls.size(), runs.size(),
                passed);
    EXPECT_EQ(passed, static_cast<int>(runs.size()));
}
