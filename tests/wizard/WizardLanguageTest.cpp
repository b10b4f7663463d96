// The language buttons: the instruction gives way to the introduction, except a failed
// transfer's text; the button keeps the caption and its language; a language without texts
// changes nothing that is shown.
#include "FileBytes.h"
#include "WizardFixture.h"

#include <fstream>
#include <iterator>
#include <optional>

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
        std::uint32_t shown; // as the Sent row: the image bytes written less 4
    } cases[] = {
        {3, 1000, Explanation::TransferFailed, 996},
        {9, 0, Explanation::StartNotConfirmed, 71280},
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
            EXPECT_EQ(view().explanationBytes, c.shown);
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

class WizardLanguageDuringCapture : public WizardLanguage {
protected:
    struct Capture {
        std::vector<Bytes> reads; // what each read brought
        Bytes file;               // the answer as captured
        WizardStep step{};
        std::optional<IdentityVerdict> verdict;
        WizardView view;
    };

    // The state-4 press against a device that answers in two parts; `between` runs once, in the
    // wait between the two reads.
    Capture capture(const DeviceSettings& device, const std::function<void()>& between)
    {
        fresh();
        upToPcSetup();
        // Noise ahead of the answer, so that neither part is short enough to count as noise.
        Bytes answer(3, 0x00);
        Append(answer, IdentityAnswer(device));
        const std::size_t half = answer.size() / 2;
        fake->afterCall = [this, answer, half](const FakeFtdiDriver::Record& r) {
            if (r.call == Call::Write && r.bytes == IdentifyFrame) {
                fake->deliver(Slice(answer, 0, half));
                fake->deliver(Slice(answer, half, answer.size()));
            }
        };
        fake->clearLog();
        bool ran = false;
        duringWait = [&] {
            if (between && !ran && fake->callsOf(Call::Read).size() == 1) {
                ran = true;
                between();
            }
        };
        press();
        duringWait = nullptr;
        EXPECT_EQ(ran, bool(between)) << "ran between the reads";

        Capture captured;
        for (const auto& r : fake->callsOf(Call::Read))
            captured.reads.push_back(r.bytes);
        captured.file = ReadFileBytes("version.tmp");
        EXPECT_EQ(captured.file, answer) << "the whole answer captured";
        captured.step = wizard->Step();
        if (!window.records.empty())
            captured.verdict = window.records.back().verdict;
        captured.view = view();
        return captured;
    }
};

// The capture handles the window's events while the answer comes in, a language button's too.
// The texts change at once and stay the new language's; the capture reads the same bytes, and
// its verdict, the step and the device panel are those of a capture left alone.
TEST_F(WizardLanguageDuringCapture, aLanguageChangesTheTextsAndLeavesTheCaptureAndItsVerdict)
{
    const struct {
        const char* name;
        DeviceSettings device;
        WizardStep step; // the verdict's
        Language language;
    } cases[] = {
        {"compatible, Danish",
         {4410, 1234, 140, 200, 1, 103},
         WizardStep::LastWarning,
         Language::Danish},
        {"compatible, German",
         {4410, 1234, 140, 200, 1, 103},
         WizardStep::LastWarning,
         Language::German},
        {"flash-update program too old, German",
         {4410, 1, 7, 300, 1, 50},
         WizardStep::FirmwareTooOld,
         Language::German},
        {"wrong submodel, Danish",
         {4410, 1, 140, 200, 3, 103},
         WizardStep::WrongSubmodel,
         Language::Danish},
        {"wrong model, Danish",
         {5530, 9, 140, 200, 1, 103},
         WizardStep::WrongModel,
         Language::Danish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Capture alone = capture(c.device, nullptr);
        ASSERT_EQ(alone.step, c.step);
        ASSERT_TRUE(alone.verdict);
        ASSERT_EQ(alone.reads.size(), 3u) << "two parts, then the read that finds no more";

        const Capture chosen = capture(c.device, [&] {
            WizardView expected = view();
            ASSERT_EQ(expected.explanation, Explanation::PressFunc);
            ASSERT_FALSE(expected.buttonEnabled);
            wizard->ChooseLanguage(c.language);
            expected.language = c.language;
            expected.explanation = Explanation::Intro;
            ExpectSameView(expected, view());
        });

        EXPECT_EQ(chosen.reads, alone.reads);
        EXPECT_EQ(chosen.file, alone.file);
        EXPECT_EQ(chosen.verdict, alone.verdict);
        EXPECT_EQ(chosen.step, alone.step);
        WizardView expected = alone.view;
        expected.language = c.language;
        expected.explanation = Explanation::Intro;
        ExpectSameView(expected, chosen.view);
        EXPECT_EQ(chosen.view.captionLanguage, Language::English);
    }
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
