// A press of the Start/Next button in each state: where the wizard goes, what it shows, what it
// asks of the window and which device work it does.
#include "WizardFixture.h"

#include "DispUnit.h"
#include "ExpectedTransfer.h"
#include "MainImage.h"

#include <optional>
#include <span>

using namespace std::chrono_literals;

namespace {

enum class Work { None, Identity, Transfer };

std::vector<Bytes> WritesOf(Work work)
{
    switch (work) {
    case Work::None: break;
    case Work::Identity: return {LeadInFrame, IdentifyFrame};
    case Work::Transfer:
        return ExpectedTransferWrites(std::span(MainImage).first(MainSendLength),
                                      std::span(DisplayImage).first(DisplaySendLength));
    }
    return {};
}

} // namespace

class WizardPress : public WizardFixture {};

// The device is connected and answers as a compatible one; the caption was set in English and
// Danish chosen since, so a caption set by the press is Danish and one kept stays English.
TEST_F(WizardPress, eachStateGoesOnToItsNextWithItsTextsWindowCallsAndDeviceWork)
{
    using E = Explanation;
    using C = Caption;
    using W = Work;
    const WindowCalls flashWait{StartFlashTimerCall(43000ms)};
    const struct {
        std::uint8_t step;
        std::uint8_t next;
        std::array<bool, 8> litBefore;
        std::array<bool, 8> litAfter;
        Explanation explanation; // Intro: the one the language press left
        std::optional<Caption> caption;
        std::optional<bool> button; // none: as before the press
        WindowCalls calls;          // besides Show
        Work work;
    } cases[] = {
        {1, 2, Lit({}), Lit({1}), E::SwitchOnInServiceMode, C::NextStep, {}, {}, W::None},
        {2, 3, Lit({1}), Lit({2}), E::ConnectCable, {}, true, {}, W::None},
        {3, 4, Lit({2}), Lit({3}), E::SelectPcSetup, {}, {}, {}, W::None},
        {4, 5, Lit({3}), Lit({4}), E::PressFunc, {}, true, {StartMonitorCall}, W::Identity},
        {5, 6, Lit({4}), Lit({5}), E::LastWarning, C::Update, {}, {}, W::None},
        {6, 7, Lit({5}), Lit({6}), E::UpdateStarts, {}, false, flashWait, W::Transfer},
        {7, 8, Lit({6}), Lit({7}), E::RemoveCable, {}, false, {}, W::None},
        {8, 9, Lit({7}), Lit({8}), E::SwitchOnAndRead, C::Finish, {}, {}, W::None},
        {9, 9, Lit({8}), Lit({8}), E::Intro, {}, {}, {CloseCall}, W::None},
        {10, 9, Lit({4}), Lit({}), E::FirmwareTooOld, C::Finish, {}, {}, W::None},
        {11, 9, Lit({4}), Lit({}), E::WrongSubmodel, C::Finish, {}, {}, W::None},
        {12, 9, Lit({4}), Lit({}), E::WrongModel, C::Finish, {}, {}, W::None},
        // Outside the states a press does nothing at all.
        {0, 0, Lit({3}), Lit({3}), E::Intro, {}, {}, {}, W::None},
        {13, 13, Lit({3}), Lit({3}), E::Intro, {}, {}, {}, W::None},
        {255, 255, Lit({3}), Lit({3}), E::Intro, {}, {}, {}, W::None},
    };
    for (const auto& c : cases) {
        for (bool buttonBefore : {false, true}) {
            SCOPED_TRACE(testing::Message() << "state " << int(c.step) << ", button "
                                            << (buttonBefore ? "on" : "off") << " before");
            fresh();
            start();
            plugAndTick();
            answerIdentity({});
            WizardTestAccess::setCaption(*wizard, Caption::NextStep);
            wizard->ChooseLanguage(Language::Danish);
            WizardTestAccess::setStep(*wizard, c.step);
            WizardTestAccess::setStepLit(*wizard, c.litBefore);
            setButton(buttonBefore);
            fake->clearLog();
            window.calls.clear();

            press();

            const WizardView after = view();
            EXPECT_EQ(wizard->Step(), WizardStep{c.next});
            EXPECT_EQ(after.stepLit, c.litAfter);
            EXPECT_EQ(after.explanation, c.explanation);
            EXPECT_EQ(after.explanationBytes, 0u);
            EXPECT_EQ(after.caption, c.caption.value_or(Caption::NextStep));
            EXPECT_EQ(after.captionLanguage, c.caption ? Language::Danish : Language::English);
            EXPECT_EQ(after.language, Language::Danish);
            EXPECT_EQ(after.buttonEnabled, c.button.value_or(buttonBefore));
            EXPECT_EQ(window.callsBesideShow(), c.calls);
            EXPECT_EQ(window.showed(), c.work != Work::None) << "shown only before a wait";
            EXPECT_EQ(fake->writes(), WritesOf(c.work));
            if (c.work == Work::None) {
                EXPECT_TRUE(fake->calls().empty()) << "no bridge call at all";
            }
            EXPECT_FALSE(wizard->PressRunning());
            EXPECT_EQ(wizard->Connected(), true);
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// The cable steps go on at once when the cable already is where the step wants it, and
// otherwise wait for the monitor to see it come or go.
TEST_F(WizardPress, theCableStepsWaitForTheCableOnlyWhenItIsNotYetThereOrGone)
{
    const struct {
        WizardStep step;
        bool plugIn; // what the step asks for
        bool connected;
    } cases[] = {
        {WizardStep::ConnectCable, true, false},
        {WizardStep::ConnectCable, true, true},
        {WizardStep::RemoveCable, false, false},
        {WizardStep::RemoveCable, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << int(c.step) << (c.connected ? "" : " not") << " connected");
        fresh();
        start();
        if (c.connected)
            plugAndTick();
        setStep(c.step);
        setButton(true);
        press();

        const bool alreadyDone = c.connected == c.plugIn;
        EXPECT_EQ(view().buttonEnabled, alreadyDone);
        EXPECT_EQ(wizard->Step(), WizardStep{static_cast<std::uint8_t>(int(c.step) + 1)});
        if (alreadyDone)
            continue;

        tick();
        EXPECT_FALSE(view().buttonEnabled) << "a tick that sees no change goes on waiting";
        if (c.plugIn)
            plugAndTick();
        else
            unplugAndTick();
        EXPECT_TRUE(view().buttonEnabled) << "the monitor saw the cable come or go";
        EXPECT_EQ(wizard->Connected(), c.plugIn);
    }
}

// A press that comes while the identity exchange or the transfer waits (the monitor may have
// enabled the button meanwhile) must not start a second one inside the first.
TEST_F(WizardPress, aPressWhileAPressRunsDoesNothing)
{
    const struct {
        WizardStep step;
        WizardStep next;
        Work work;
    } cases[] = {
        {WizardStep::ReadIdentity, WizardStep::LastWarning, Work::Identity},
        {WizardStep::Transfer, WizardStep::RemoveCable, Work::Transfer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        fresh();
        if (c.step == WizardStep::ReadIdentity) {
            upToPcSetup();
            answerIdentity({});
            fake->clearLog();
        } else {
            upToTransfer();
        }
        WizardStep stepInside{};
        pressAndOnceWhileItWaits([&] {
            EXPECT_TRUE(wizard->PressRunning());
            setButton(true);
            press();
            stepInside = wizard->Step();
        });
        EXPECT_EQ(stepInside, c.step) << "the second press ran no state";
        EXPECT_EQ(wizard->Step(), c.next);
        EXPECT_EQ(fake->writes(), WritesOf(c.work)) << "the work was done once, whole";
        EXPECT_FALSE(wizard->PressRunning());
    }
}
