// The language buttons: the instruction gives way to the introduction, except a failed
// transfer's text; the button keeps the caption and its language; a language without texts
// changes nothing that is shown.
#include "WizardFixture.h"

using Call = FakeFtdiDriver::Call;

class WizardLanguage : public WizardFixture {};

TEST_F(WizardLanguage, aLanguageShowsTheIntroAndLeavesCaptionLinesAndButton)
{
    start();
    press(); // 1: an instruction, "Next step" in English
    plugAndTick();
    for (Language language : {Language::Danish, Language::German, Language::English}) {
        SCOPED_TRACE(int(language));
        wizard->ChooseLanguage(language);
        const WizardView shown = view();
        EXPECT_EQ(wizard->CurrentLanguage(), language);
        EXPECT_EQ(shown.language, language);
        EXPECT_EQ(shown.explanation, Explanation::Intro);
        EXPECT_EQ(shown.caption, Caption::NextStep);
        EXPECT_EQ(shown.captionLanguage, Language::English);
        EXPECT_EQ(shown.stepLit, Lit({1}));
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_TRUE(shown.titleSaysFound);
        EXPECT_TRUE(shown.device.statusSaysFound);
        EXPECT_EQ(wizard->Step(), WizardStep::ConnectCable);
    }
    // The next press speaks the language chosen.
    press();
    EXPECT_EQ(view().explanation, Explanation::ConnectCable);
    press();
    answerIdentity({});
    press();
    EXPECT_EQ(view().explanation, Explanation::PressFunc);
}

// A failed transfer's text is the wizard's last word: it stays, with its count, whatever
// language is chosen after it.
TEST_F(WizardLanguage, aFailedTransfersTextStaysWithItsCountInEachLanguage)
{
    const struct {
        int write;
        std::uint32_t got; // bytes of the short write
        Explanation explanation;
        std::uint32_t total;
    } cases[] = {
        {3, 1000, Explanation::TransferFailed, 1000},
        {9, 0, Explanation::StartNotConfirmed, 71284},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        fresh();
        upToTransfer();
        fake->failCall(Call::Write, c.write, {ftdi::Ok, c.got});
        press();
        for (Language language : {Language::Danish, Language::German, Language::English}) {
            wizard->ChooseLanguage(language);
            EXPECT_EQ(view().language, language);
            EXPECT_EQ(view().explanation, c.explanation);
            EXPECT_EQ(view().explanationBytes, c.total);
            EXPECT_EQ(view().caption, Caption::Finish);
            EXPECT_EQ(view().captionLanguage, Language::English);
        }
    }
}

// Chosen in the middle of the transfer: the introduction at once, then the press's own text in
// the new language, the caption kept in the old one.
TEST_F(WizardLanguage, aLanguageChosenDuringTheTransferGivesWayToTheTransfersNextText)
{
    upToTransfer();
    pressAndOnceWhileItWaits([&] {
        wizard->ChooseLanguage(Language::Danish);
        EXPECT_EQ(view().explanation, Explanation::Intro);
    });
    const WizardView shown = view();
    EXPECT_EQ(shown.language, Language::Danish);
    EXPECT_EQ(shown.explanation, Explanation::UpdateStarts);
    EXPECT_EQ(shown.caption, Caption::Update);
    EXPECT_EQ(shown.captionLanguage, Language::English);
    EXPECT_EQ(shown.stepLit, Lit({6}));
    EXPECT_TRUE(shown.titleSaysFound);
}

TEST_F(WizardLanguage, withoutTextsNothingShownChanges)
{
    const struct {
        const char* name;
        std::function<void()> reach;
    } cases[] = {
        {"at the start",
         [this] {
             start();
         }},
        {"at an instruction, connected",
         [this] {
             start();
             press();
             plugAndTick();
         }},
        {"after a failed transfer",
         [this] {
             upToTransfer();
             fake->failCall(Call::Write, 3, {ftdi::Ok, 1000});
             press();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.reach();
        const WizardView before = view();
        wizard->ChooseLanguage(Language{7});
        EXPECT_EQ(wizard->CurrentLanguage(), Language{7});
        ExpectSameView(before, view());
    }
}

// The states still advance and light their lines, but no text or caption is set.
TEST_F(WizardLanguage, withoutTextsTheStatesStillAdvance)
{
    start();
    WizardTestAccess::setLanguage(*wizard, Language{9});
    press();
    press();
    EXPECT_EQ(wizard->Step(), WizardStep::SelectPcSetup);
    EXPECT_EQ(view().caption, Caption::Designed);
    EXPECT_EQ(view().explanation, Explanation::Intro);
    EXPECT_EQ(view().stepLit, Lit({2}));
    EXPECT_EQ(view().language, Language::English) << "the texts shown stay English";
}
