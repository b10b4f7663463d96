// What the wizard tells the run's record: one event per identity exchange and per transfer,
// with the device as read and the outcome that the history and the reports say.
#include "WizardFixture.h"

#include "IoError.h"

using Call = FakeFtdiDriver::Call;
using namespace std::chrono_literals;

class WizardRecord : public WizardFixture {};

TEST_F(WizardRecord, eachIdentityExchangeIsRecordedWithTheRecordAndWhatTheVerdictMeans)
{
    const struct {
        const char* name;
        DeviceSettings device;
        UpdateOutcome outcome;
        IdentityVerdict verdict;
        const char* text;
    } cases[] = {
        {"fits",
         {4410, 1234, 140, 200, 1, 103},
         UpdateOutcome::Accepted,
         IdentityVerdict::Compatible,
         "accepted"},
        {"flash-update program too old",
         {4410, 1, 7, 300, 1, 50},
         UpdateOutcome::Refused,
         IdentityVerdict::FirmwareTooOld,
         "refused: flash-update program too old"},
        {"wrong submodel",
         {4410, 1, 140, 200, 3, 103},
         UpdateOutcome::Refused,
         IdentityVerdict::WrongSubmodel,
         "refused: wrong submodel"},
        {"wrong model",
         {5530, 9, 140, 200, 1, 103},
         UpdateOutcome::Refused,
         IdentityVerdict::WrongModel,
         "refused: wrong model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToIdentity(c.device);

        ASSERT_EQ(window.records.size(), 1u);
        const UpdateEvent& event = window.records.front();
        EXPECT_EQ(event.kind, UpdateEvent::Kind::IdentityExchange);
        EXPECT_EQ(event.outcome, c.outcome);
        EXPECT_EQ(event.verdict, c.verdict);
        EXPECT_EQ(OutcomeText(event), c.text);
        ASSERT_TRUE(event.device);
        EXPECT_EQ(event.device->Model, c.device.model);
        EXPECT_EQ(event.device->SerialNumber, c.device.serial);
        EXPECT_EQ(event.device->FirmwareVersion, c.device.firmwareVersion);
    }
}

// The press still ends with its error box; the record has it first.
TEST_F(WizardRecord, anUnreadableAnswerIsRecordedBeforeThePressEndsWithItsError)
{
    upToPcSetup();
    fake->afterCall = [this](const FakeFtdiDriver::Record& r) {
        if (r.call == Call::Write && r.bytes == IdentifyFrame)
            fake->deliver(Bytes(30, 0x11));
    };
    EXPECT_THROW(press(), IoError);

    ASSERT_EQ(window.records.size(), 1u);
    EXPECT_EQ(window.records[0].outcome, UpdateOutcome::AnswerUnreadable);
    EXPECT_FALSE(window.records[0].device) << "no record was read";
    EXPECT_EQ(OutcomeText(window.records[0]), "answer unreadable");
}

// Every way a transfer ends, with the bytes the USB layer reported and the time it took on the
// wizard's clock (a pause of 1.9872 s after each announcement that went out).
TEST_F(WizardRecord, eachTransferIsRecordedWithItsOutcomeBytesAndDuration)
{
    const struct {
        const char* name;
        int write; // the write that fails, frames counted; 0: none
        FakeFtdiDriver::Failure failure;
        UpdateOutcome outcome;
        std::uint32_t bytes;
        const char* text;
        int pauses;
    } cases[] = {
        {"complete", 0, {}, UpdateOutcome::Complete, 71284, "complete", 2},
        {"the main image's announcement",
         2,
         {ftdi::IoError, 0},
         UpdateOutcome::Failed,
         0,
         "failed after 0 bytes",
         0},
        {"in the main image",
         4,
         {ftdi::Ok, 1000},
         UpdateOutcome::Failed,
         33768,
         "failed after 33768 bytes",
         1},
        {"in the display image",
         7,
         {ftdi::DeviceNotFound, 0},
         UpdateOutcome::Failed,
         47522,
         "failed after 47522 bytes",
         2},
        {"the start command",
         9,
         {ftdi::Ok, 4},
         UpdateOutcome::StartNotConfirmed,
         71284,
         "start not confirmed",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToTransfer();
        window.records.clear();
        if (c.write > 0)
            fake->failCall(Call::Write, c.write, c.failure);
        const auto before = clock.now();
        press();

        ASSERT_EQ(window.records.size(), 1u);
        const UpdateEvent& event = window.records.front();
        EXPECT_EQ(event.kind, UpdateEvent::Kind::Transfer);
        EXPECT_EQ(event.outcome, c.outcome);
        EXPECT_EQ(event.bytes, c.bytes);
        EXPECT_EQ(OutcomeText(event), c.text);
        EXPECT_EQ(event.duration,
                  std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - before));
        EXPECT_GE(event.duration, c.pauses * 1987ms);
        ASSERT_TRUE(event.device) << "the device the transfer went to, as it was read";
        EXPECT_EQ(event.device->Model, 4410);
        EXPECT_EQ(event.verdict, IdentityVerdict::Compatible);
    }
}
