// Images that fail their check at the start: the wizard says the program is damaged, offers only
// FINISH, keeps saying so through language presses and monitor ticks, and sends nothing, even
// should a state lead to the transfer.
#include "WizardFixture.h"

#include "DispUnit.h"
#include "ExpectedTransfer.h"
#include "MainImage.h"
#include "Trace.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

std::vector<std::string> wizardLines;

void CollectWizardLine(trace::Channel channel, const std::string& line)
{
    if (channel == trace::Channel::Wizard)
        wizardLines.push_back(line);
}

struct Damage {
    const char* name;
    ImageCheck check;
    const char* traced; // how the support trace names it
};

const Damage Damages[] = {
    {"main", {.mainIntact = false}, "the main image is damaged"},
    {"display", {.displayIntact = false}, "the display image is damaged"},
    {"both",
     {.mainIntact = false, .displayIntact = false},
     "the main and display images are damaged"},
};

} // namespace

class WizardDamagedImages : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        wizardLines.clear();
        trace::SetSink(CollectWizardLine);
        trace::Enable(trace::Channel::Wizard, true);
    }
    void TearDown() override
    {
        trace::Enable(trace::Channel::Wizard, false);
        trace::SetSink(nullptr);
        WizardFixture::TearDown();
    }

    void startWith(const ImageCheck& check)
    {
        WizardTestAccess::setImageCheck(*wizard, check);
        wizard->Start();
    }

    // What a damaged program shows whatever happens around it.
    void expectOnlyFinish()
    {
        const WizardView shown = view();
        EXPECT_EQ(wizard->Step(), WizardStep::Finish);
        EXPECT_EQ(shown.explanation, Explanation::ProgramDamaged);
        EXPECT_EQ(shown.explanationBytes, 0u);
        EXPECT_EQ(shown.caption, Caption::Finish);
        EXPECT_EQ(shown.captionLanguage, Language::English);
        EXPECT_TRUE(shown.buttonEnabled);
        EXPECT_EQ(shown.progress.mode, ProgressView::Mode::Hidden);
    }
};

// Whether the device is there or not, and whatever the probe found, the button is on at once
// and its one press closes the window; not a byte goes to the device.
TEST_F(WizardDamagedImages, theStartSaysSoAndThePressOnlyCloses)
{
    const struct {
        const char* name;
        bool plugged;
        ftdi::OpenProblem refusal;
    } devices[] = {
        {"no device", false, ftdi::OpenProblem::None},
        {"a device, held open for the monitor", true, ftdi::OpenProblem::None},
        {"a device another program holds", true, ftdi::OpenProblem::Busy},
    };
    for (const Damage& d : Damages) {
        for (const auto& device : devices) {
            SCOPED_TRACE(testing::Message() << d.name << ", " << device.name);
            fresh();
            if (device.plugged)
                fake->plug();
            if (device.refusal != ftdi::OpenProblem::None)
                fake->refuseOpen(ftdi::DeviceNotOpened, device.refusal);
            startWith(d.check);

            expectOnlyFinish();
            EXPECT_EQ(view().stepLit, Lit({}));
            EXPECT_EQ(view().usbProblem, device.refusal) << "the hint still shows";
            ASSERT_EQ(wizardLines.size(), 1u);
            EXPECT_NE(wizardLines[0].find(d.traced), std::string::npos) << wizardLines[0];
            EXPECT_EQ(window.callsBesideShow(), WindowCalls{StartMonitorCall});

            tick();
            expectOnlyFinish();
            window.calls.clear();
            press();
            EXPECT_EQ(window.callsBesideShow(), WindowCalls{CloseCall});
            EXPECT_TRUE(fake->writes().empty());
        }
    }
}

// The language buttons, which put the introduction back over any other instruction, and the
// monitor, which turns the button on and off with the cable in the cable steps, leave it alone.
TEST_F(WizardDamagedImages, theTextStaysThroughLanguagesAndTicks)
{
    startWith(Damages[0].check);
    const struct {
        const char* name;
        std::function<void()> event;
        Language language;
    } events[] = {
        {"plugged", [this] { plugAndTick(); }, Language::English},
        {"Danish", [this] { wizard->ChooseLanguage(Language::Danish); }, Language::Danish},
        {"a tick", [this] { tick(); }, Language::Danish},
        {"German", [this] { wizard->ChooseLanguage(Language::German); }, Language::German},
        {"unplugged", [this] { unplugAndTick(); }, Language::German},
        {"English", [this] { wizard->ChooseLanguage(Language::English); }, Language::English},
        {"plugged again", [this] { plugAndTick(); }, Language::English},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.name);
        e.event();
        expectOnlyFinish();
        EXPECT_EQ(view().language, e.language);
    }
    EXPECT_TRUE(fake->writes().empty());
}

// Should a state ever lead to the transfer after a damaged start, the transfer itself refuses:
// nothing is written, no flash wait starts. Intact images, set up the same way, go out whole.
TEST_F(WizardDamagedImages, theTransferItselfRefusesDamagedImages)
{
    struct Row {
        const char* name;
        ImageCheck check;
    };
    std::vector<Row> rows{{"intact", {}}};
    for (const Damage& d : Damages)
        rows.push_back({d.name, d.check});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh();
        startWith(r.check);
        plugAndTick();
        answerIdentity({});
        setStep(WizardStep::Transfer);
        WizardTestAccess::setStepLit(*wizard, Lit({5}));
        setButton(true);
        fake->clearLog();
        window.calls.clear();

        press();

        if (r.check.Intact()) {
            EXPECT_EQ(fake->writes(),
                      ExpectedTransferWrites(std::span(MainImage).first(MainSendLength),
                                             std::span(DisplayImage).first(DisplaySendLength)));
            EXPECT_EQ(wizard->Step(), WizardStep::RemoveCable);
            continue;
        }
        EXPECT_TRUE(fake->calls().empty()) << "no bridge call at all";
        expectOnlyFinish();
        EXPECT_EQ(view().stepLit, Lit({}));
        EXPECT_TRUE(window.callsBesideShow().empty()) << "no flash wait";
        EXPECT_EQ(std::ranges::count_if(
                      wizardLines,
                      [](const std::string& line) { return line.starts_with("transfer refused"); }),
                  1);
    }
}
