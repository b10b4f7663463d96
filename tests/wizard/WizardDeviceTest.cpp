// What the wizard makes of the device's identity and of the transfer's outcome.
#include "WizardFixture.h"

#include "IoError.h"

#include <string>

using Call = FakeFtdiDriver::Call;
using namespace std::chrono_literals;

namespace {

// Every image byte a complete transfer writes.
constexpr std::uint32_t ImageBytes = 71284;

} // namespace

class WizardIdentity : public WizardFixture {};

// The images are for model 4410, submodel 1, and carry main 1.51 and display 2.13.
TEST_F(WizardIdentity, theVerdictDecidesTheStepAndTheDevicePanelShowsTheRecordTinted)
{
    using enum Tint;
    // The rows also fix which refusal wins when several apply. A wrong model beats an outdated
    // flash-update program (5530 with program 50 ends in WrongModel), and an outdated program
    // beats a wrong submodel (submodel 3 with program 50 ends in FirmwareTooOld).
    const struct {
        const char* name;
        // In order: model, serial number, main version, display version, submodel, flash-update
        // program. Versions are whole hundredths, so 140 shows as 1.40 and 7 as 0.07.
        DeviceSettings device;
        WizardStep step;
        // model, serial number, main, display, flash-update program
        std::array<const char*, 5> values;
        // A part older than the image is green, an equal one plain, a newer one red: main 140, 151
        // and 160 against 151. The model line turns red for a wrong model or submodel, but only
        // when that is the reason for the refusal, so submodel 3 beside program 50 leaves it
        // plain.
        std::array<Tint, 5> tints;
        Explanation reason; // on the next press
    } cases[] = {
        {"older parts",
         {4410, 1234, 140, 200, 1, 103},
         WizardStep::LastWarning,
         {"4410", "1234", "1.40", "2.00", "1.03"},
         {Plain, Plain, Green, Green, Plain},
         Explanation::LastWarning},
        {"the images' own versions",
         {4410, 65535, 151, 213, 1, 103},
         WizardStep::LastWarning,
         {"4410", "65535", "1.51", "2.13", "1.03"},
         {Plain, Plain, Plain, Plain, Plain},
         Explanation::LastWarning},
        {"newer parts, the display damaged",
         {4410, 7, 160, 0x6789, 1, 254},
         WizardStep::LastWarning,
         {"4410", "7", "1.60", "Corrupt!", "2.54"},
         {Plain, Plain, Red, Red, Plain},
         Explanation::LastWarning},
        {"flash-update program too old",
         {4410, 1, 7, 300, 3, 50},
         WizardStep::FirmwareTooOld,
         {"4410", "1", "0.07", "3.00", "?"},
         {Plain, Plain, Green, Red, Red},
         Explanation::FirmwareTooOld},
        {"wrong submodel",
         {4410, 1, 140, 200, 3, 103},
         WizardStep::WrongSubmodel,
         {"4410", "1", "1.40", "2.00", "1.03"},
         {Red, Plain, Green, Green, Plain},
         Explanation::WrongSubmodel},
        // Its flash-update program is too old as well: only the model is red.
        {"wrong model",
         {5530, 1, 140, 200, 1, 50},
         WizardStep::WrongModel,
         {"5530", "1", "1.40", "2.00", "?"},
         {Red, Plain, Green, Green, Plain},
         Explanation::WrongModel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        upToPcSetup();
        // Arranged before the press, because the press itself sends the request and reads the
        // answer.
        answerIdentity(c.device);
        press();

        EXPECT_EQ(wizard->Step(), c.step);
        const WizardView shown = view();
        const DevicePanel& panel = shown.device;
        EXPECT_TRUE(panel.recordShown);
        EXPECT_TRUE(panel.statusSaysFound);
        // Same order as the columns of values and tints, since the loop below pairs them by index.
        const DeviceLine* lines[] = {&panel.model, &panel.serialNumber, &panel.mainVersion,
                                     &panel.displayVersion, &panel.flashProgram};
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            EXPECT_EQ(lines[i]->value, c.values[i]) << "line " << i;
            EXPECT_EQ(lines[i]->tint, c.tints[i]) << "line " << i;
        }
        // The refusal shows on the next press; until then the button asks for it.
        EXPECT_EQ(shown.explanation, Explanation::PressFunc);
        EXPECT_EQ(shown.caption, Caption::NextStep);
        EXPECT_TRUE(shown.buttonEnabled);

        // Taken after the identity press, so the request's own frames are in the count and only a
        // later write can change it.
        const std::size_t writesBefore = fake->writes().size();
        press();
        EXPECT_EQ(view().explanation, c.reason);
        // An accepted device goes on towards the transfer; what follows holds for refusals only.
        if (c.step == WizardStep::LastWarning)
            continue;
        EXPECT_EQ(wizard->Step(), WizardStep::Finish);
        EXPECT_EQ(view().caption, Caption::Finish);
        EXPECT_EQ(view().stepLit, Lit({}));
        EXPECT_EQ(view().device.model.tint, c.tints[0]) << "the panel stays as judged";

        window.calls.clear();
        press();
        // Compared with Show included: the closing press does not redraw the window first.
        EXPECT_EQ(window.calls, WindowCalls{CloseCall});
        EXPECT_EQ(fake->writes().size(), writesBefore) << "nothing sent to a refused device";
    }
}

// The answer lacks its marker: the press ends with the error, the panel stays as it was and
// the button waits until the cable is pulled and plugged in again.
TEST_F(WizardIdentity, anUnreadableAnswerThrowsAndAReplugLetsTheUserRepeatThePress)
{
    upToPcSetup();
    fake->afterCall = [this](const FakeFtdiDriver::Record& r) {
        // Keyed on the frame's content, so other writes, such as a lead-in, bring no answer. The
        // 30 equal bytes give the capture something to read but no marker to find.
        if (r.call == Call::Write && r.bytes == IdentifyFrame)
            fake->deliver(Bytes(30, 0x11));
    };
    const WizardView before = view();

    EXPECT_THROW(press(), IoError);

    EXPECT_EQ(wizard->Step(), WizardStep::ReadIdentity);
    // The press left through an exception, so this checks that the running mark is cleared on that
    // path too; a mark left behind would block the repeat further down.
    EXPECT_FALSE(wizard->PressRunning()) << "the next press may run";
    const WizardView after = view();
    EXPECT_FALSE(after.buttonEnabled);
    EXPECT_EQ(after.explanation, Explanation::PressFunc);
    EXPECT_EQ(after.stepLit, Lit({4}));
    // The calls were last cleared in start(), so this covers the earlier presses and the plug-in
    // tick as well: one Show in all, and no StartMonitor.
    EXPECT_EQ(window.calls, WindowCalls{{RecordingWindow::Kind::Show}})
        << "the monitor's second is not restarted";
    EXPECT_FALSE(after.device.recordShown);
    EXPECT_EQ(after.device.model.value, before.device.model.value);
    EXPECT_EQ(after.device.mainVersion.value, before.device.mainVersion.value);
    EXPECT_EQ(after.device.mainVersion.tint, Tint::Plain);

    tick();
    EXPECT_FALSE(view().buttonEnabled) << "still connected: nothing to give it back";
    // The pull needs a tick of its own. The wizard learns of the cable only in a tick, so a pull
    // and replug between two ticks would not show it the device gone.
    unplugAndTick();
    plugAndTick();
    EXPECT_TRUE(view().buttonEnabled);
    // Has to precede the press, as until here the hook above still answers with the unreadable
    // bytes.
    answerIdentity({});
    press();
    EXPECT_EQ(wizard->Step(), WizardStep::LastWarning);
    EXPECT_EQ(view().device.model.value, "4410");
}

class WizardTransfer : public WizardFixture {};

// Follows the progress through every Show during the press, because by the time the press returns
// the view has already changed from counting bytes to the countdown.
TEST_F(WizardTransfer, aCompleteTransferShowsItsBytesThenCountsDownTheFlashWait)
{
    upToTransfer();
    std::vector<ProgressView> shown;
    window.onShow = [&] {
        shown.push_back(view().progress);
    };
    press();

    // An ASSERT, since front() and back() below need a list that is not empty.
    ASSERT_GE(shown.size(), 3u) << "the start and each image's progress are shown";
    EXPECT_EQ(shown.front().value, 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].mode, ProgressView::Mode::Bytes) << i;
        EXPECT_EQ(shown[i].maximum, int(ImageBytes)) << i;
        if (i > 0) {
            // Equal neighbours are allowed: a Show need not mean that more bytes went out.
            EXPECT_GE(shown[i].value, shown[i - 1].value) << i;
        }
    }
    EXPECT_EQ(shown.back().value, int(ImageBytes));

    const WizardView after = view();
    // The bar counts all 71284 image bytes, while the Sent row shows 4 fewer.
    EXPECT_EQ(after.sent, "71280 Bytes");
    EXPECT_EQ(after.explanation, Explanation::UpdateStarts);
    EXPECT_EQ(after.caption, Caption::Update);
    EXPECT_FALSE(after.buttonEnabled);
    EXPECT_EQ(after.progress.mode, ProgressView::Mode::Countdown);
    // The wait in whole seconds, matching the 43000 ms asked of the window's timer below.
    EXPECT_EQ(after.progress.value, 43);
    EXPECT_EQ(after.progress.maximum, 43);
    EXPECT_EQ(window.callsBesideShow(), WindowCalls{StartFlashTimerCall(43000ms)});
    EXPECT_EQ(wizard->Step(), WizardStep::RemoveCable);
}

// Any write that falls short stops the transfer there: the device is not told to flash, so
// nothing counts down, and the user is told how far it got and may leave.
TEST_F(WizardTransfer, aWriteThatFallsShortEndsInTheFailureTextWithTheBytesSent)
{
    // Writes 3 and 4 carry the main image, 7 the display image, 8 and 9 the lead-in and start
    // command; the rest are frames. Write 7 stops one byte short of its 23762, so 71283 went out
    // and 71279 is shown. From write 8 on the images are complete, so the text changes to
    // StartNotConfirmed. An Ok status with too few bytes counts as a failure as well.
    const struct {
        int write; // of the transfer, frames counted
        FakeFtdiDriver::Failure failure;
        Explanation explanation;
        std::uint32_t shown; // the image bytes written less 4, 0 below that
        const char* sent;
    } cases[] = {
        {1, {ftdi::IoError, 0}, Explanation::TransferFailed, 0, "0 Bytes"},
        {3, {ftdi::Ok, 1000}, Explanation::TransferFailed, 996, "996 Bytes"},
        {7, {ftdi::Ok, 23761}, Explanation::TransferFailed, ImageBytes - 1 - 4, "71279 Bytes"},
        {8, {ftdi::IoError, 0}, Explanation::StartNotConfirmed, ImageBytes - 4, "71280 Bytes"},
        {9, {ftdi::Ok, 4}, Explanation::StartNotConfirmed, ImageBytes - 4, "71280 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        fresh();
        upToTransfer();
        // Chosen before the press, so that the FINISH caption set by the failure can be seen to
        // take the current language.
        wizard->ChooseLanguage(Language::German);
        // Set after upToTransfer(), which keeps the identity request's writes out of the
        // numbering.
        fake->failCall(Call::Write, c.write, c.failure);
        press();

        // upToTransfer() cleared the log, so the size is also the number of the last write tried.
        EXPECT_EQ(fake->callsOf(Call::Write).size(), std::size_t(c.write)) << "none after it";
        const WizardView after = view();
        EXPECT_EQ(after.explanation, c.explanation);
        EXPECT_EQ(after.explanationBytes, c.shown) << "the figure the Sent row shows";
        EXPECT_EQ(after.sent, c.sent);
        EXPECT_EQ(after.caption, Caption::Finish);
        EXPECT_EQ(after.captionLanguage, Language::German);
        EXPECT_TRUE(after.buttonEnabled);
        EXPECT_EQ(after.progress.mode, ProgressView::Mode::Hidden);
        // Unlike a refused device, which leaves no line lit, a failed transfer keeps its own step
        // lit.
        EXPECT_EQ(after.stepLit, Lit({6}));
        EXPECT_EQ(wizard->Step(), WizardStep::Finish);
        EXPECT_TRUE(window.callsBesideShow().empty()) << "no flash wait";

        window.calls.clear();
        press();
        EXPECT_EQ(window.calls, WindowCalls{CloseCall});
    }
}
