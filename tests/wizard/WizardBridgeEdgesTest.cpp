// The wizard over a bridge as unkind as FTDI's library may be where its documentation is
// silent: a pulled cable may answer any failing status, with or without a byte count, and a
// refused open may write the handle it was given.
#include "WizardFixture.h"

#include "IoError.h"

#include <string>

using Call = FakeFtdiDriver::Call;

namespace {

// What the bridge answers on a lost device, as FTDI's library may: an invalid handle, no
// device, an I/O error, its catch-all.
const ftdi::Status LossStatuses[] = {ftdi::InvalidHandle, ftdi::DeviceNotFound, ftdi::IoError,
                                     ftdi::OtherError};

struct Loss {
    ftdi::Status status;
    bool claimsCount; // the failed read or write claims every byte it was asked for
};

std::vector<Loss> Losses()
{
    std::vector<Loss> losses;
    for (const ftdi::Status status : LossStatuses)
        for (const bool claims : {false, true})
            losses.push_back({status, claims});
    return losses;
}

std::string Name(const Loss& loss)
{
    return "status " + std::to_string(loss.status) +
           (loss.claimsCount ? ", claiming the count" : ", no count");
}

} // namespace

class WizardBridgeEdges : public WizardFixture {
protected:
    void loseWith(const Loss& loss)
    {
        fake->lossStatus = loss.status;
        fake->lossClaimsCount = loss.claimsCount;
    }
};

TEST_F(WizardBridgeEdges, theMonitorTakesEveryFailingStatusAsTheDeviceGone)
{
    for (const Loss& loss : Losses()) {
        SCOPED_TRACE(Name(loss));
        fresh();
        loseWith(loss);
        start();
        plugAndTick();
        ASSERT_TRUE(wizard->Connected());
        setStep(WizardStep::SwitchOnAndRead);
        setButton(false);

        unplugAndTick();
        EXPECT_FALSE(wizard->Connected());
        EXPECT_FALSE(view().titleSaysFound);
        EXPECT_FALSE(view().device.statusSaysFound);
        EXPECT_TRUE(view().buttonEnabled) << "the step waiting for the pull goes on";

        plugAndTick();
        EXPECT_TRUE(wizard->Connected()) << "found again after the pull";
    }
}

// The cable goes just after the answer began to arrive, so the capture's next read is the one
// that fails. A read that fails is the end, even when it claims bytes: the answer is unreadable
// and the press ends with the error, never in a capture without end.
TEST_F(WizardBridgeEdges, theCaptureEndsAtTheFirstFailingRead)
{
    for (const Loss& loss : Losses()) {
        SCOPED_TRACE(Name(loss));
        fresh();
        loseWith(loss);
        upToPcSetup();
        fake->afterCall = [this](const FakeFtdiDriver::Record& r) {
            if (r.call == Call::Write && r.bytes == IdentifyFrame)
                fake->deliver(Bytes(12, 0x11));
            if (r.call == Call::GetQueueStatus && r.status == ftdi::Ok && r.transferred > 0)
                fake->unplug();
        };

        EXPECT_THROW(press(), IoError);

        EXPECT_EQ(fake->callsOf(Call::Read).size(), 1u) << "no read after the failed one";
        EXPECT_EQ(wizard->Step(), WizardStep::ReadIdentity);
        EXPECT_FALSE(view().buttonEnabled);
        tick();
        EXPECT_FALSE(wizard->Connected());
    }
}

// The cable goes in the pause before the main image. Whatever the failing write answers, the
// transfer stops there and the device is never told to flash.
TEST_F(WizardBridgeEdges, theTransferStopsAtTheFirstFailingWrite)
{
    for (const Loss& loss : Losses()) {
        SCOPED_TRACE(Name(loss));
        fresh();
        loseWith(loss);
        upToTransfer();

        pressAndOnceWhileItWaits([this] { fake->unplug(); });

        // Both frames, then the first piece of the main image, which fails.
        const auto writes = fake->callsOf(Call::Write);
        ASSERT_EQ(writes.size(), 3u) << "nothing written after the failed write";
        EXPECT_EQ(writes.back().status, loss.status);
        // The piece's count as the library claimed it, less 4 as the Sent row shows it.
        const std::uint32_t shown = loss.claimsCount ? 32768 - 4 : 0;
        const WizardView after = view();
        EXPECT_EQ(after.explanation, Explanation::TransferFailed);
        EXPECT_EQ(after.explanationBytes, shown);
        EXPECT_EQ(after.caption, Caption::Finish);
        EXPECT_EQ(after.progress.mode, ProgressView::Mode::Hidden);
        EXPECT_EQ(wizard->Step(), WizardStep::Finish);
        EXPECT_TRUE(window.callsBesideShow().empty()) << "no flash wait";
    }
}

// Also a frame that fails while claiming its 8 bytes: the start command is the last write, and
// a transfer whose start frame failed must not count down to a flash.
TEST_F(WizardBridgeEdges, aFailingStartFrameIsNeverAComplete)
{
    for (const ftdi::Status status : LossStatuses) {
        SCOPED_TRACE(status);
        fresh();
        upToTransfer();
        // The writes: 2 frames, 2 pieces of the main image, 2 frames, the display image, then
        // the lead-in and the start command.
        fake->failCall(Call::Write, 9, {status, 8});
        press();

        EXPECT_EQ(view().explanation, Explanation::StartNotConfirmed);
        EXPECT_EQ(wizard->Step(), WizardStep::Finish);
        EXPECT_TRUE(window.callsBesideShow().empty()) << "no flash wait";
    }
}

// The identity request opens the device on purpose while the monitor holds it; the refused
// open must leave the monitor's handle, whatever the bridge wrote into the one it was given.
TEST_F(WizardBridgeEdges, aRefusedOpenAtTheIdentityRequestKeepsTheMonitorsHandle)
{
    const struct {
        const char* name;
        std::optional<ftdi::Handle> writes;
    } cases[] = {
        {"leaves the handle", std::nullopt},
        {"writes NULL", ftdi::Handle{}},
        {"writes garbage", reinterpret_cast<ftdi::Handle>(std::uintptr_t{0xDEAD})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        fake->refusedOpenWrites = c.writes;
        upToPcSetup();
        const ftdi::Handle held = D2XXUnit::FTHandle;
        answerIdentity({});
        fake->clearLog();
        press();

        const auto opens = fake->callsOf(Call::Open);
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens.back().status, ftdi::DeviceNotOpened) << "the request's open is refused";
        EXPECT_EQ(D2XXUnit::FTHandle, held);
        EXPECT_EQ(wizard->Step(), WizardStep::LastWarning) << "the answer was read";
        for (const auto& r : fake->calls()) {
            if (r.call != Call::Open && r.call != Call::ListDevices) {
                EXPECT_EQ(r.handle, held) << "call " << r.index;
            }
        }

        tick();
        EXPECT_TRUE(wizard->Connected()) << "the device is still there";
        EXPECT_EQ(fake->openHandles(), 1);
    }
}
