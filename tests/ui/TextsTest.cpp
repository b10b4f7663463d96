// Every language-dependent text, whole and to the letter, as the window shows it in Danish and
// English: the fixed texts, the title and status word, the wizard's instructions and captions.
// The expected texts are written out here, independent of the window's own tables.
#include "FormFixture.h"

#include <map>

namespace {

struct Expected {
    const char* what;
    const char* danish;
    const char* english;
};

// clang-format off
const Expected Everything[] = {
    {"title searching", "ZANTRO VIRERORA OPDATER", "ZANTRO VIRERORA UPDATER"},
    {"title connected", "ZANTRO VIRERORA OPDATER (Virerora fundet)", "ZANTRO VIRERORA UPDATER (Virerora found)"},
    {"word searching", "leder...", "looking..."},
    {"word connected", "fundet", "found"},
    {"OrderBox", "Rækkefølge", "Sequence"},
    {"ExplanationBox", "Forklaring", "Explanation"},
    {"SoftwareBox", "Nyt Software", "New Software"},
    {"Label4", "Sendt:", "Sent:"},
    {"Lap12", "Serienummer:", "Serial number:"},
    {"intro",
     "Det er simpelt at opdatere din Zantro Virerora. Du skal blot følge 8 simple step. Det er vigtigt at du følge alle steps i den nævnte rækkefølge. Begynd med at trykke på  Start knappen.",
     "It is simple to upgrade your Zantro Virerora. You just need to follow 8 simple steps. It is important you follow the steps in the right order. Start by pressing the Start button."},
    {"Step1", "Step 1: tænd Virerora i Service mode", "Step 1: turn Virerora on in Service mode"},
    {"Step2", "Step 2: tilslut USB kabel mellem PC og Virerora", "Step 2: connect USB cable from PC to Virerora"},
    {"Step3", "Step 3: skift Virerora til \"PC SETUP\"", "Step 3: change Virerora to \"PC SETUP\""},
    {"Step4", "Step 4: tryk på FUNC knappen", "Step 4: press the FUNC button"},
    {"Step5", "Step 5: tryk OPDATER", "Step 5: press UPDATE"},
    {"Step6", "Step 6: vent til Laptimeren slukker (56 sekunder)", "Step 6: wait for Virerora to turn off (56 seconds)"},
    {"Step7", "Step 7: fjern USB kablet mellem PC og Virerora", "Step 7: disconnect the USB cable again"},
    {"Step8", "Step 8: tænd Virerora og kontrollér beskeden", "Step 8: turn Virerora on and verify message"},
    {"caption next", "Næste step", "Next step"},
    {"caption update", "OPDATER", "UPDATE"},
    {"caption finish", "FÆRDIG", "FINISH"},
    {"state 1",
     "Tænd for Laptimeren i Servicemode. Dette gøres ved at holde SETUP knappen nede samtidig med at der trykkes på MODE knappen.",
     "Turn on the Virerora in Service mode. This is done by holding down SETUP when you press the MODE button."},
    {"state 2",
     "Tilslut USB kablet mellem PC og Virerora. Det må du gerne gøre når både PC og Virerora er tændt!",
     "Connect the USB cable between the PC and the Virerora. You can do that even when both PC and Virerora are turned on!"},
    {"state 3",
     "Tryk gentagne gange på SETUP knappen til der står \"PC SETUP\" i displayet.",
     "Press the SETUP button many times until the display shows \"PC SETUP\"."},
    {"state 4",
     "Tryk på FUNC knappen. Laptimeren skifter til at vise \"UPDATING\" i displayet. Oplysninger om Laptimeren sendes så til opdateringsprogrammet.",
     "Press the FUNC button. The Virerora shows \"UPDATING\" in the display. Information about the Virerora is then send to the PC program."},
    {"state 5",
     "ADVARSEL... Nu er du klar til at opdatere programmet i Laptimeren. Når du trykker på OPDATER er der ingen vej tilbage. Du kan ikke afbryde eller fortryde undervejs! Du kan holde MODE knappen nede i mindst 6 sekunder for at slukke Laptimeren!",
     "WARNING... You are now ready to update the program in the Virerora. When you press UPDATE, there is no way back. You can not interrupt or regret during the process! You can press and hold MODE for more than 6 seconds to turn the Virerora off!"},
    {"state 6 sending",
     "Det nye program sendes til Laptimeren og det gemmes i hukommelsen. Det er først senere at selve programmet bliver opdateret. Det tager ca. 13 sekunder at sende programmet hvorefter opdateringen starter.",
     "The new program is transmitted to the Virerora where it is stored in memory. The program will be updated later. It takes about 13 seconds to send the program and after that the update is started."},
    {"state 6 sent",
     "Nu starter opdatingen. Den grønne lampe lyser når displayet opdateres og den røde når main boksen opdateres. Det hele tager 43 sekunder hvorefter Laptimeren slukker.",
     "Now the update starts. The green LED is on when the display is updated and the red LED is on when the main box is updated. The whole process is taking 43 seconds and after that, the Virerora turns off."},
    {"state 7", "Fjern USB kablet fra Laptimeren igen.", "Remove the USB cable from the Virerora again."},
    {"state 8",
     "Når du tænder for Laptimeren (med MODE knappen) vil den skrive en besked i displayet. Hvis det er \"FLASHED\" er programmet opdateret og klar til brug. Du kan kontrollere versionsnummeret i Servicemode. Tryk på FÆRDIG for at afslutte. God fornøjelse!",
     "When you turn on the Virerora (with MODE) it will show a message in the display. If it is \"FLASHED\", the Virerora is updated and ready to use. You can control the versionnumber in Servicemode. Press FINISH to exit the program. Thanks for choosing ZANTRO"},
    {"state 10",
     "Forkert version af Firmware! Du bliver nødt til at opdatere Flash Opdate programmet i Laptimeren. Dette er et separat program som hentes på",
     "Wrong version of Firmware! You need to update the Flash Update program in the Virerora. You can download it from our homepage"},
    {"state 11",
     "Forkert Virerora variant. Du skal være sikker på at du ikke prøver at opdatere f.eks. en A model med programmet til en C model!",
     "Wrong Virerora submodel. You need to be sure you are not trying to update a A model with the program for a C model."},
    {"state 12",
     "Forkert Virerora. Du skal være sikker på at du ikke prøver at opdatere f.eks. en 4410 model med programmet til en 5530 model!",
     "Wrong Virerora. You need to be sure you are not trying to update a 4410 model with the program for a 5530 model!"},
    {"program damaged",
     "Denne kopi af opdateringsprogrammet er beskadiget: det nye program i den er ikke det, den blev lavet med. Der er ikke sendt noget til Laptimeren. Hent opdateringsprogrammet igen, og start den nye kopi.",
     "This copy of the updater is damaged: the new program inside it is not the one it was made with. Nothing has been sent to your Virerora. Download the updater again and start the new copy."},
};
// clang-format on

} // namespace

class WindowTexts : public FormFixture {
protected:
    using Seen = std::map<std::string, QString>;

    // Everything the window shows in one language on the way through a complete update.
    Seen walkThroughAnUpdate(QPushButton* Ui_TForm1::*flag)
    {
        Seen seen;
        start();
        (ui.*flag)->click();
        seen["title searching"] = form->windowTitle();
        seen["word searching"] = ui.Lap1->text();
        seen["OrderBox"] = ui.OrderBox->title();
        seen["ExplanationBox"] = ui.ExplanationBox->title();
        seen["SoftwareBox"] = ui.SoftwareBox->title();
        seen["Label4"] = ui.Label4->text();
        seen["Lap12"] = ui.Lap12->text();
        seen["intro"] = ui.Comment->text();
        const QLabel* steps[] = {ui.Step1, ui.Step2, ui.Step3, ui.Step4,
                                 ui.Step5, ui.Step6, ui.Step7, ui.Step8};
        for (int i = 0; i < 8; ++i)
            seen["Step" + std::to_string(i + 1)] = steps[i]->text();

        press();
        seen["state 1"] = ui.Comment->text();
        seen["caption next"] = ui.GoBtn->text();
        press();
        seen["state 2"] = ui.Comment->text();
        fake->plug();
        form->Timer1Timer();
        seen["title connected"] = form->windowTitle();
        seen["word connected"] = ui.Lap1->text();
        press();
        seen["state 3"] = ui.Comment->text();
        answerIdentity({});
        press();
        seen["state 4"] = ui.Comment->text();
        press();
        seen["state 5"] = ui.Comment->text();
        seen["caption update"] = ui.GoBtn->text();
        pressAndOnceWhileItWaits([&] { seen["state 6 sending"] = ui.Comment->text(); });
        seen["state 6 sent"] = ui.Comment->text();
        flashWaitPasses();
        press();
        seen["state 7"] = ui.Comment->text();
        fake->unplug();
        form->Timer1Timer();
        press();
        seen["state 8"] = ui.Comment->text();
        seen["caption finish"] = ui.GoBtn->text();
        return seen;
    }

    // The refusal's text, shown on the press after the identity exchange.
    QString refusalText(QPushButton* Ui_TForm1::*flag, const DeviceSettings& device)
    {
        start();
        (ui.*flag)->click();
        fake->plug();
        form->Timer1Timer();
        press();
        press();
        press();
        answerIdentity(device);
        press();
        press();
        return ui.Comment->text();
    }
};

TEST_F(WindowTexts, everyTextIsShownWholeAndToTheLetterInDanishAndEnglish)
{
    for (bool danish : {true, false}) {
        SCOPED_TRACE(danish ? "Danish" : "English");
        QPushButton* Ui_TForm1::*flag = danish ? &Ui_TForm1::DKBtn : &Ui_TForm1::UKBtn;
        TearDown();
        SetUp();
        Seen seen = walkThroughAnUpdate(flag);
        const struct {
            const char* what;
            DeviceSettings device;
        } refusals[] = {
            {"state 10", {4410, 1, 140, 200, 1, 50}},
            {"state 11", {4410, 1, 140, 200, 2, 103}},
            {"state 12", {5530, 1, 140, 200, 1, 103}},
        };
        for (const auto& r : refusals) {
            TearDown();
            SetUp();
            seen[r.what] = refusalText(flag, r.device);
        }
        TearDown();
        SetUp();
        TForm1TestAccess::setImageCheck(*form, {.mainIntact = false});
        start();
        (ui.*flag)->click();
        seen["program damaged"] = ui.Comment->text();

        // The download address follows the firmware text after one blank, in both languages.
        const QString address = ' ' + Texts::FirmwareDownloadAddress();
        ASSERT_TRUE(seen["state 10"].endsWith(address));
        seen["state 10"].chop(address.size());

        for (const Expected& e : Everything) {
            ASSERT_TRUE(seen.contains(e.what)) << e.what;
            EXPECT_EQ(seen[e.what], QString::fromUtf8(danish ? e.danish : e.english)) << e.what;
        }
        EXPECT_EQ(seen.size(), std::size(Everything)) << "every text seen is in the table";
    }
}

TEST_F(WindowTexts, eachStateLightsItsOwnStepLineOnly)
{
    start();
    fake->plug();
    form->Timer1Timer();
    answerIdentity({});
    const QLabel* steps[] = {ui.Step1, ui.Step2, ui.Step3, ui.Step4,
                             ui.Step5, ui.Step6, ui.Step7, ui.Step8};
    for (int state = 1; state <= 8; ++state) {
        SCOPED_TRACE(state);
        if (state == 7)
            flashWaitPasses();
        if (state == 8) {
            fake->unplug();
            form->Timer1Timer();
        }
        ASSERT_TRUE(ui.GoBtn->isEnabled());
        press();
        for (int line = 1; line <= 8; ++line)
            EXPECT_EQ(steps[line - 1]->isEnabled(), line == state) << "Step" << line;
    }
}

// The device gone in the flash wait after a transfer reported whole: the text for the doubt,
// to the letter in each language, and each flag button re-labels it rather than the
// introduction.
TEST_F(WindowTexts, theCableLostInTheFlashWaitIsToldToTheLetterInEveryLanguage)
{
    const struct {
        QPushButton* Ui_TForm1::*flag;
        const char* text;
    } languages[] = {
        {&Ui_TForm1::DKBtn,
         "USB kablet blev taget ud, mens opdateringen startede. Hvis Laptimeren ikke modtog hele "
         "det nye program, opdaterer den sig ikke og viser ikke \"FLASHED\". Når nedtællingen er "
         "slut, så tænd den (med MODE) og læs beskeden. Viser den ikke \"FLASHED\", så start "
         "opdateringsprogrammet igen."},
        {&Ui_TForm1::GBtn, "Das USB-Kabel wurde abgezogen, während das Update startete. Hat der "
                           "Virerora das neue Programm nicht vollständig erhalten, aktualisiert er "
                           "sich nicht und zeigt nicht \"FLASHED\". Wenn der Countdown abgelaufen "
                           "ist, schalten Sie ihn (mit MODE) ein und lesen Sie seine Meldung. "
                           "Zeigt er nicht \"FLASHED\", starten Sie das Update-Programm erneut."},
        {&Ui_TForm1::UKBtn,
         "The USB cable came out while the update was starting. If the Virerora did not receive "
         "all of the new program, it does not update itself and will not show \"FLASHED\". When "
         "the countdown has ended, switch it on (with MODE) and read its message. If it does not "
         "show \"FLASHED\", run the updater again."},
    };
    upToTransfer();
    press();
    ASSERT_EQ(form->step(), WizardStep::RemoveCable);
    clock.advance(std::chrono::seconds(2));
    fake->unplug();
    form->Timer1Timer();
    EXPECT_EQ(ui.Comment->text(), QString::fromUtf8(languages[2].text)) << "shown in English";
    EXPECT_FALSE(ui.GoBtn->isEnabled()) << "the wait runs on";
    for (const auto& l : languages) {
        (ui.*l.flag)->click();
        EXPECT_EQ(ui.Comment->text(), QString::fromUtf8(l.text));
    }
    flashWaitPasses();
    EXPECT_EQ(ui.Comment->text(), QString::fromUtf8(languages[2].text)) << "until the next press";
    EXPECT_TRUE(ui.GoBtn->isEnabled());
}
