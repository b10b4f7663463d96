// The update wizard from Start to FINISH against the fake bridge, its refusals and failures.
#include "FileBytes.h"
#include "FormFixture.h"

#include "Bytes.h"
#include "ExpectedTransfer.h"

#include "DispUnit.h"
#include "MainImage.h"

#include <QTest>

#include <fstream>
#include <iterator>

using Call = FakeFtdiDriver::Call;
using namespace std::chrono;

namespace {

const Bytes MainFrame = FrameBytes(0x07);
const Bytes StartFrame = FrameBytes(0x0A);

QColor FontColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

} // namespace

class WizardOnScreen : public FormFixture {
protected:
    // The button waits until the monitor's next tick sees the cable come or go.
    void expectTheButtonToWaitForTheCable(bool plug)
    {
        EXPECT_FALSE(ui.GoBtn->isEnabled()) << "waits for the cable";
        if (plug)
            fake->plug();
        else
            fake->unplug();
        form->Timer1Timer();
        EXPECT_TRUE(ui.GoBtn->isEnabled());
    }
    [[nodiscard]] std::size_t framesSent(const Bytes& frame) const
    {
        const auto writes = fake->writes();
        return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), frame));
    }
};

TEST_F(WizardOnScreen, aCompatibleDeviceIsUpdatedFromStartToFinish)
{
    start();
    press();
    EXPECT_TRUE(ui.Step1->isEnabled());
    EXPECT_EQ(ui.GoBtn->text(), "Next step");
    EXPECT_TRUE(ui.Comment->text().startsWith("Turn on the Virerora in Service mode."));

    press();
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
    expectTheButtonToWaitForTheCable(true);

    press();
    EXPECT_TRUE(ui.Comment->text().contains("\"PC SETUP\""));
    answerIdentity({});
    press();
    EXPECT_EQ(form->step(), WizardStep::LastWarning);
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_TRUE(ui.Timer1->isActive());
    for (auto [label, text] :
         {std::pair{ui.Lap2, "4410"}, std::pair{ui.Lap3, "1234"}, std::pair{ui.Lap4, "1.40"},
          std::pair{ui.Lap5, "2.00"}, std::pair{ui.Lap6, "1.03"}})
        EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    for (QLabel* caption : {ui.Lap11, ui.Lap12, ui.Lap13, ui.Lap14, ui.Lap15})
        EXPECT_FALSE(caption->isHidden()) << caption->objectName().toStdString();
    // The raw answer stays in the current folder.
    EXPECT_EQ(ReadFileBytes("version.tmp"), IdentityAnswer({}));

    press();
    EXPECT_EQ(ui.GoBtn->text(), "UPDATE");
    EXPECT_TRUE(ui.Comment->text().startsWith("WARNING..."));

    fake->clearLog();
    press();
    EXPECT_EQ(form->step(), WizardStep::RemoveCable);
    EXPECT_EQ(ui.SW4->text(), "71280 Bytes");
    EXPECT_TRUE(ui.Comment->text().startsWith("Now the update starts."));
    EXPECT_FALSE(ui.GoBtn->isEnabled());
    EXPECT_EQ(ui.GoBtn->text(), "UPDATE");
    EXPECT_TRUE(ui.Timer2->isActive());
    EXPECT_EQ(ui.Timer2->interval(), 43000);

    flashWaitPasses();
    EXPECT_EQ(ui.GoBtn->text(), "Next step");
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_FALSE(ui.Timer2->isActive());

    press();
    EXPECT_EQ(form->step(), WizardStep::SwitchOnAndRead);
    expectTheButtonToWaitForTheCable(false);

    press();
    EXPECT_EQ(ui.GoBtn->text(), "FINISH");
    EXPECT_TRUE(ui.Step8->isEnabled());
    EXPECT_FALSE(ui.Step7->isEnabled());

    press();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(unhandled.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WizardOnScreen, theTransferWritesTheImagesAfterTheirPausesInPieces)
{
    upToTransfer();
    press();

    const auto writes = fake->callsOf(Call::Write);
    const std::vector<Bytes> expected =
        ExpectedTransferWrites(std::span(MainImage).first(MainSendLength),
                               std::span(DisplayImage).first(DisplaySendLength));
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[i].bytes, expected[i]) << "write " << i + 1;

    const nanoseconds pause = microseconds(1987200);
    EXPECT_GT(writes[2].at - writes[1].at, pause) << "main image only after its pause";
    EXPECT_GT(writes[6].at - writes[5].at, pause) << "display image only after its pause";
    EXPECT_LT(writes[8].at - writes[6].at, milliseconds(1)) << "start follows at once";

    // Set-up before the first frame: reset, time-outs, count, transmit purge.
    const auto& calls = fake->calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, Call::ResetDevice);
    EXPECT_EQ(calls[1].call, Call::SetTimeouts);
    EXPECT_EQ(calls[1].a, 3000u);
    EXPECT_EQ(calls[1].b, 5000u);
    EXPECT_EQ(calls[2].call, Call::ListDevices);
    EXPECT_EQ(calls[3].call, Call::Purge);
    EXPECT_EQ(calls[3].a, 2u);
    EXPECT_TRUE(D2XXUnit::ReportErrors) << "switched on for the transfer";
}

TEST_F(WizardOnScreen, anyWriteOfTheTransferThatFallsShortStopsItThereAndTellsTheUser)
{
    constexpr std::uint32_t Main1 = 32768, Main2 = 14754, Display = 23762;
    const struct {
        int write; // which write of the transfer falls short, frames counted
        FakeFtdiDriver::Failure failure;
        std::uint32_t total; // image bytes written in all
        const char* text;
    } cases[] = {
        {1, {ftdi::IoError, 0}, 0, "The transfer failed after 0 bytes."},
        {2, {ftdi::Ok, 7}, 0, "The transfer failed after 0 bytes."},
        {3, {ftdi::Ok, 1000}, 1000, "The transfer failed after 996 bytes."},
        {4, {ftdi::IoError, 0}, Main1, "The transfer failed after 32764 bytes."},
        {5, {ftdi::Ok, 0}, Main1 + Main2, "The transfer failed after 47518 bytes."},
        {6, {ftdi::IoError, 3}, Main1 + Main2, "The transfer failed after 47518 bytes."},
        {7, {ftdi::Ok, 23761}, Main1 + Main2 + 23761, "The transfer failed after 71279 bytes."},
        {8,
         {ftdi::IoError, 0},
         Main1 + Main2 + Display,
         "The program was sent (71280 bytes), but the Virerora may not have received the command "
         "to start the update."},
        {9,
         {ftdi::Ok, 4},
         Main1 + Main2 + Display,
         "The program was sent (71280 bytes), but the Virerora may not have received the command "
         "to start the update."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        TearDown();
        SetUp();
        upToTransfer();
        fake->failCall(Call::Write, c.write, c.failure);
        press();

        EXPECT_EQ(fake->callsOf(Call::Write).size(), static_cast<std::size_t>(c.write))
            << "nothing written after the failed write";
        EXPECT_EQ(framesSent(StartFrame), 0u) << "never told to flash";
        EXPECT_EQ(form->step(), WizardStep::Finish);
        EXPECT_TRUE(ui.GoBtn->isEnabled());
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
        EXPECT_FALSE(ui.Timer2->isActive()) << "no wait for a flashing that was not started";
        EXPECT_FALSE(ui.FlashCountdown->isActive());
        // Like a complete transfer's, less 4, so a failed one never shows more.
        EXPECT_EQ(ui.SW4->text(), QString("%1 Bytes").arg(c.total < 4 ? 0 : c.total - 4));
        EXPECT_TRUE(ui.Comment->text().startsWith(c.text)) << ui.Comment->text().toStdString();
        EXPECT_FALSE(ui.Comment->text().contains("update starts"));
        EXPECT_TRUE(ui.Comment->text().contains("6 seconds")) << "how to switch it off";
    }
}

// The "Sent:" row shows the image bytes written less 4 (0 below it), as a complete transfer's
// does, and a failure's text quotes that same figure: one number on the window. Both side by
// side, each to the letter, with a failure in each image.
TEST_F(WizardOnScreen, theFailureTextQuotesTheFigureTheSentRowShows)
{
    const QString failed =
        "The transfer failed after %1 bytes. The Virerora was not told to update. Hold MODE for "
        "more than 6 seconds to switch the Virerora off, then start the updater again.";
    const QString notStarted =
        "The program was sent (%1 bytes), but the Virerora may not have received the command to "
        "start the update. Wait one minute. If the Virerora is still on then, hold MODE for more "
        "than 6 seconds to switch it off, and start the updater again.";
    const QString starts =
        "Now the update starts. The green LED is on when the display is updated and the red LED "
        "is on when the main box is updated. The whole process is taking 43 seconds and after "
        "that, the Virerora turns off.";
    const struct {
        const char* name;
        int write; // of the transfer, frames counted, that falls short; 0: none
        FakeFtdiDriver::Failure failure;
        QString comment;
        const char* sent;
    } cases[] = {
        {"3 bytes of the main image", 3, {ftdi::Ok, 3}, failed.arg("0"), "0 Bytes"},
        {"in the main image's second piece",
         4,
         {ftdi::Ok, 5000},
         failed.arg("37764"),
         "37764 Bytes"},
        {"in the display image", 7, {ftdi::Ok, 10000}, failed.arg("57518"), "57518 Bytes"},
        {"at the start command", 9, {ftdi::IoError, 0}, notStarted.arg("71280"), "71280 Bytes"},
        {"complete", 0, {}, starts, "71280 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        upToTransfer();
        if (c.write > 0)
            fake->failCall(Call::Write, c.write, c.failure);
        press();

        EXPECT_EQ(ui.Comment->text().toStdString(), c.comment.toStdString());
        EXPECT_EQ(ui.Label4->text().toStdString(), "Sent:");
        EXPECT_EQ(ui.SW4->text().toStdString(), c.sent);
        EXPECT_EQ(form->step(), c.write > 0 ? WizardStep::Finish : WizardStep::RemoveCable);
    }
}

TEST_F(WizardOnScreen, aFailedTransfersTextFollowsTheLanguageButtonsWithItsCount)
{
    const struct {
        int write;
        QPushButton* Ui_TForm1::*button;
        QString text;
    } cases[] = {
        {3, &Ui_TForm1::DKBtn, QString::fromUtf8("Overførslen mislykkedes efter 996 bytes.")},
        {3, &Ui_TForm1::GBtn,
         QString::fromUtf8("Die Übertragung ist nach 996 Bytes fehlgeschlagen.")},
        {3, &Ui_TForm1::UKBtn, "The transfer failed after 996 bytes."},
        {9, &Ui_TForm1::DKBtn, QString::fromUtf8("Programmet blev sendt (71280 bytes)")},
        {9, &Ui_TForm1::UKBtn, "The program was sent (71280 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TearDown();
        SetUp();
        upToTransfer();
        fake->failCall(Call::Write, c.write, {ftdi::Ok, c.write == 3 ? 1000u : 0u});
        press();
        (ui.*c.button)->click();
        EXPECT_TRUE(ui.Comment->text().startsWith(c.text)) << ui.Comment->text().toStdString();
        // In every language the figure is the one the Sent row shows.
        const QString sentFigure = ui.SW4->text().section(' ', 0, 0);
        EXPECT_TRUE(ui.Comment->text().contains(sentFigure + ' '))
            << ui.SW4->text().toStdString() << " / " << ui.Comment->text().toStdString();
        // The button keeps the caption it was given, as after any language press.
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
    }
}

TEST_F(WizardOnScreen, refusedDevicesShowTheirReasonOnTheNextPress)
{
    const struct {
        DeviceSettings device;
        WizardStep step;
        QLabel* Ui_TForm1::*value;
        QLabel* Ui_TForm1::*caption;
        const char* text;
    } cases[] = {
        // A wrong model with a flash-update program too old as well: only the model is red.
        {{5530, 1, 140, 200, 1, 50},
         WizardStep::WrongModel,
         &Ui_TForm1::Lap2,
         &Ui_TForm1::Lap11,
         "Wrong Virerora. "},
        {{4410, 1, 140, 200, 3, 50},
         WizardStep::FirmwareTooOld,
         &Ui_TForm1::Lap6,
         &Ui_TForm1::Lap15,
         "Wrong version of Firmware!"},
        {{4410, 1, 140, 200, 3, 103},
         WizardStep::WrongSubmodel,
         &Ui_TForm1::Lap2,
         &Ui_TForm1::Lap11,
         "Wrong Virerora submodel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        TearDown();
        SetUp();
        upToIdentity(c.device);
        EXPECT_EQ(form->step(), c.step);
        EXPECT_EQ(FontColour(ui.*c.value), Red);
        EXPECT_EQ(FontColour(ui.*c.caption), Red);
        // The pair the verdict is not about keeps its designed colour.
        const bool aboutModel = c.value == &Ui_TForm1::Lap2;
        for (QLabel* other : aboutModel ? std::vector<QLabel*>{ui.Lap6, ui.Lap15}
                                        : std::vector<QLabel*>{ui.Lap2, ui.Lap11})
            EXPECT_NE(FontColour(other), Red) << other->objectName().toStdString();
        EXPECT_EQ(ui.GoBtn->text(), "Next step") << "the refusal shows on the next press";
        EXPECT_TRUE(ui.Comment->text().startsWith("Press the FUNC button."));

        press();
        EXPECT_TRUE(ui.Comment->text().startsWith(c.text));
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
        EXPECT_FALSE(ui.Step4->isEnabled());
        EXPECT_EQ(form->step(), WizardStep::Finish);
        if (c.step == WizardStep::FirmwareTooOld) {
            EXPECT_TRUE(ui.Comment->text().endsWith(" " + Texts::FirmwareDownloadAddress()));
        }
        press();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(framesSent(MainFrame), 0u);
    }
}

TEST_F(WizardOnScreen, theDevicePanelShowsVersionsAndColoursThemAgainstTheImages)
{
    const QColor designed = ui.Lap4->palette().color(QPalette::WindowText);
    const struct {
        std::uint16_t main;
        std::uint16_t display;
        std::uint8_t firmware;
        const char* mainText;
        const char* displayText;
        const char* firmwareText;
        QColor mainColour;
        QColor displayColour;
    } cases[] = {
        {151, 213, 100, "1.51", "2.13", "?", designed, designed},
        {140, 300, 101, "1.40", "3.00", "1.01", Green, Red},
        {160, 0x6789, 254, "1.60", "Corrupt!", "2.54", Red, Red},
        {7, 100, 255, "0.07", "1.00", "?", Green, Green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainText);
        TearDown();
        SetUp();
        DeviceSettings device;
        device.mainVersion = c.main;
        device.displayVersion = c.display;
        device.firmwareVersion = c.firmware;
        upToIdentity(device);
        EXPECT_EQ(ui.Lap4->text(), c.mainText);
        EXPECT_EQ(ui.Lap5->text(), c.displayText);
        EXPECT_EQ(ui.Lap6->text(), c.firmwareText);
        EXPECT_EQ(FontColour(ui.Lap4), c.mainColour);
        EXPECT_EQ(FontColour(ui.Lap13), c.mainColour);
        EXPECT_EQ(FontColour(ui.Lap5), c.displayColour);
        EXPECT_EQ(FontColour(ui.Lap14), c.displayColour);
    }
}

TEST_F(WizardOnScreen, anUnreadableAnswerEndsThePressAndAReplugLetsTheUserRepeatIt)
{
    upToPcSetup();
    fake->afterCall = [this](const FakeFtdiDriver::Record& r) {
        if (r.call == Call::Write && r.bytes.size() == 8 && r.bytes[2] == 9)
            fake->deliver(Bytes(30, 0x11)); // no marker
    };
    press();

    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_EQ(unhandled[0].caption, "ZANTRO FLASH UPDATER");
    EXPECT_EQ(unhandled[0].text, "Read beyond end of file");
    EXPECT_EQ(form->step(), WizardStep::ReadIdentity);
    EXPECT_FALSE(ui.GoBtn->isEnabled());
    EXPECT_TRUE(ui.Timer1->isActive());
    EXPECT_TRUE(ui.Lap11->isHidden()) << "the device panel is untouched";
    EXPECT_TRUE(ui.Lap2->text().isEmpty());

    fake->unplug();
    form->Timer1Timer();
    fake->plug();
    form->Timer1Timer();
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    answerIdentity({});
    press();
    EXPECT_EQ(form->step(), WizardStep::LastWarning);
    EXPECT_EQ(unhandled.size(), 1u);
}

TEST_F(WizardOnScreen, aSilentDeviceKeepsTheCaptureWaitingUntilTheCableIsPulled)
{
    upToPcSetup();
    int passes = 0;
    duringWait = [&] {
        if (++passes == 500) // a second of polling, then the cable goes
            fake->unplug();
    };
    press();
    EXPECT_GE(passes, 500);
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_EQ(unhandled[0].text, "Read beyond end of file");
    EXPECT_EQ(form->step(), WizardStep::ReadIdentity);
}

TEST_F(WizardOnScreen, cableStepsDoNotWaitWhenTheCableIsAlreadyThereOrGone)
{
    start();
    fake->plug();
    form->Timer1Timer();
    press();
    press();
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
    EXPECT_TRUE(ui.GoBtn->isEnabled()) << "already connected";

    TearDown();
    SetUp();
    upToTransfer();
    press();
    flashWaitPasses();
    fake->unplug();
    form->Timer1Timer();
    press();
    EXPECT_EQ(form->step(), WizardStep::SwitchOnAndRead);
    EXPECT_TRUE(ui.GoBtn->isEnabled()) << "already removed";
}

TEST_F(WizardOnScreen, theIdentityExchangeDiscardsWhatWaitedBeforeItAndRestartsTheMonitorsSecond)
{
    upToPcSetup();
    // An answer of another device that was still queued: only what comes after the request
    // may count.
    fake->deliver(IdentityAnswer({5530, 999, 100, 100, 2, 50}));
    answerIdentity({});
    // Most of the monitor's second has gone by when FUNC is pressed.
    QTest::qWait(600);
    ASSERT_LT(ui.Timer1->remainingTime(), 500);
    press();
    EXPECT_EQ(form->step(), WizardStep::LastWarning);
    EXPECT_EQ(ui.Lap2->text(), "4410");
    EXPECT_EQ(ui.Lap3->text(), "1234");
    EXPECT_TRUE(ui.Timer1->isActive());
    EXPECT_GT(ui.Timer1->remainingTime(), 800) << "a whole second from the exchange's end";
}

TEST_F(WizardOnScreen, aLanguageSwitchDuringTheTransferShowsTheIntroThenTheNextTextInTheNewLanguage)
{
    upToTransfer();
    pressAndOnceWhileItWaits([&] {
        ui.DKBtn->click();
        EXPECT_TRUE(ui.Comment->text().startsWith("Det er simpelt"));
    });
    EXPECT_TRUE(ui.Comment->text().startsWith("Nu starter opdatingen."));
    EXPECT_EQ(ui.GoBtn->text(), "UPDATE") << "the caption keeps the language it was set in";
    EXPECT_TRUE(ui.Step6->isEnabled());
    EXPECT_EQ(form->windowTitle(), "ZANTRO VIRERORA OPDATER (Virerora fundet)");
}

TEST_F(WizardOnScreen, aPressDuringTheTransferIsIgnoredAndACloseWaitsForIt)
{
    upToTransfer();
    pressAndOnceWhileItWaits([&] {
        // The monitor may enable the button in the middle of the transfer.
        ui.GoBtn->setEnabled(true);
        press();
        form->close();
        EXPECT_TRUE(form->isVisible()) << "the close waits for the transfer";
    });
    EXPECT_EQ(framesSent(MainFrame), 1u);
    EXPECT_EQ(framesSent(StartFrame), 1u) << "the transfer was not cut short";
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WizardOnScreen, germanTextsFollowTheWizard)
{
    start();
    ui.GBtn->click();
    press();
    EXPECT_EQ(ui.GoBtn->text(), "Weiter");
    EXPECT_TRUE(ui.Comment->text().startsWith(QString::fromUtf8("Schalten Sie den Virerora")));
}

// A program whose images fail their check says so at once, in each language, and its FINISH
// button closes the window; nothing reaches the bridge but the monitor's look for the device.
TEST_F(WizardOnScreen, aDamagedProgramSaysSoInEachLanguageAndItsButtonOnlyCloses)
{
    const struct {
        QPushButton* Ui_TForm1::*button;
        const char* text;
    } languages[] = {
        {&Ui_TForm1::DKBtn, "Denne kopi af opdateringsprogrammet er beskadiget"},
        {&Ui_TForm1::GBtn, "Diese Kopie des Update-Programms ist beschädigt"},
        {&Ui_TForm1::UKBtn, "This copy of the updater is damaged"},
    };
    TForm1TestAccess::setImageCheck(*form, {.displayIntact = false});
    fake->plug();
    start();
    EXPECT_TRUE(ui.Comment->text().startsWith("This copy of the updater is damaged"));
    EXPECT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_TRUE(ui.GoBtn->hasFocus());
    form->Timer1Timer();
    for (const auto& l : languages) {
        SCOPED_TRACE(l.text);
        (ui.*l.button)->click();
        form->Timer1Timer();
        EXPECT_TRUE(ui.Comment->text().startsWith(QString::fromUtf8(l.text)))
            << ui.Comment->text().toStdString();
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
        EXPECT_TRUE(ui.GoBtn->isEnabled());
    }
    for (const QLabel* step :
         {ui.Step1, ui.Step2, ui.Step3, ui.Step4, ui.Step5, ui.Step6, ui.Step7, ui.Step8})
        EXPECT_FALSE(step->isEnabled());

    press();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fake->writes().empty());
    EXPECT_TRUE(unhandled.empty());
    EXPECT_TRUE(boxes.empty());
}
