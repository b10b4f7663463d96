// The language buttons re-label the window's fixed texts and nothing else.
#include "FormFixture.h"

#include "Texts.h"

#include <QFile>

#include <array>

// Clicks each language button and compares the window's texts with tables of expected ones, then
// checks the exact Danish introduction, the label widths and the translator installed for the
// whole program. The window tests take form, ui and the fake driver from the fixture, and call
// start() before the first click. The last test needs no window: it asks Texts for gaps and
// searches the translation sources on disk.
class Languages : public FormFixture {};

TEST_F(Languages, eachButtonRelabelsTitleWordBoxesCaptionsIntroAndSteps)
{
    // Per language: the title and status word without and with the device, then OrderBox,
    // Label4, Lap12, the start of the introduction and step line 8.
    const struct {
        // A pointer to member names the button without a window, so the table stays plain data;
        // ui.*c.button later picks that button in this test's window.
        QPushButton* Ui_TForm1::*button;
        Language language;
        // The outer index is the connected flag, false as 0 and true as 1. For English, [1][0] is
        // the title with "(Virerora found)" and [1][1] is "found".
        std::array<std::array<const char*, 2>, 2> titleAndWord; // searching, connected
        std::array<const char*, 5> fixed;
    } languages[] = {
        {&Ui_TForm1::DKBtn,
         Language::Danish,
         {{{"ZANTRO VIRERORA OPDATER", "leder..."},
           {"ZANTRO VIRERORA OPDATER (Virerora fundet)", "fundet"}}},
         {"Rækkefølge", "Sendt:", "Serienummer:", "Det er simpelt",
          "Step 8: tænd Virerora og kontrollér beskeden"}},
        {&Ui_TForm1::UKBtn,
         Language::English,
         {{{"ZANTRO VIRERORA UPDATER", "looking..."},
           {"ZANTRO VIRERORA UPDATER (Virerora found)", "found"}}},
         {"Sequence", "Sent:", "Serial number:", "It is simple",
          "Step 8: turn Virerora on and verify message"}},
        {&Ui_TForm1::GBtn,
         Language::German,
         {{{"ZANTRO VIRERORA AKTUALISIERUNG", "suche..."},
           {"ZANTRO VIRERORA AKTUALISIERUNG (Virerora gefunden)", "gefunden"}}},
         {"Reihenfolge", "Gesendet:", "Seriennummer:", "Ihren Zantro Virerora",
          "Schritt 8: Virerora einschalten, Meldung prüfen"}},
    };
    // The wizard at step 3, its caption "Next step".
    start();
    // The first press works without a device; the tick then connects the plugged one, and two more
    // presses reach ReadIdentity.
    press();
    fake->plug();
    form->Timer1Timer();
    press();
    press();
    ASSERT_EQ(form->step(), WizardStep::ReadIdentity);
    // Read once, before any click: all six passes, three languages by two device states, must
    // leave this same caption.
    const QString captionBefore = ui.GoBtn->text();
    for (const auto& c : languages) {
        // The form is connected when each language begins, so every language goes through one loss
        // and one new connection.
        for (bool connected : {false, true}) {
            SCOPED_TRACE(c.titleAndWord[connected][0]);
            if (connected != form->connected()) {
                if (connected)
                    fake->plug();
                else
                    fake->unplug();
                // After an unplug the first tick's poll fails and drops the connection, and the
                // second looks for a device in vain. After a plug the first tick connects and the
                // second only polls, so the state must also last.
                form->Timer1Timer();
                form->Timer1Timer();
                ASSERT_EQ(form->connected(), connected);
            }
            // A marker text, so that the check of the introduction passes only if this click wrote
            // it, not an earlier one.
            ui.Comment->setText("current instructions");

            (ui.*c.button)->click();

            EXPECT_EQ(form->language(), c.language);
            const auto [title, word] = c.titleAndWord[connected];
            const auto [order, sent, serial, intro, step8] = c.fixed;
            EXPECT_EQ(form->windowTitle(), QString::fromUtf8(title));
            EXPECT_EQ(ui.Lap1->text(), QString::fromUtf8(word));
            EXPECT_EQ(ui.OrderBox->title(), QString::fromUtf8(order));
            EXPECT_EQ(ui.Label4->text(), QString::fromUtf8(sent));
            EXPECT_EQ(ui.Lap12->text(), QString::fromUtf8(serial));
            EXPECT_TRUE(ui.Comment->text().startsWith(QString::fromUtf8(intro)));
            EXPECT_EQ(ui.Step8->text(), QString::fromUtf8(step8));
            EXPECT_EQ(ui.GoBtn->text(), captionBefore) << "the caption keeps its language";
            EXPECT_TRUE(ui.Step3->isEnabled()) << "enabled states stay";
            EXPECT_FALSE(ui.Step4->isEnabled());
        }
    }
}

// Compares the whole text, because the two blanks before "Start" lie far behind the beginning that
// the test above looks at.
TEST_F(Languages, theDanishIntroKeepsItsTwoBlanksAndExactText)
{
    start();
    ui.DKBtn->click();
    EXPECT_EQ(
        ui.Comment->text(),
        QString::fromUtf8("Det er simpelt at opdatere din Zantro Virerora. Du skal blot følge "
                          "8 simple step. Det er vigtigt at du følge alle steps i den "
                          "nævnte rækkefølge. Begynd med at trykke på  Start knappen."));
    EXPECT_EQ(ui.ExplanationBox->title(), "Forklaring");
    EXPECT_EQ(ui.SoftwareBox->title(), "Nyt Software");
}

TEST_F(Languages, selfSizingLabelsFollowTheirText)
{
    start();
    ui.DKBtn->click();
    const int danish = ui.Step2->width();
    ui.GBtn->click();
    // The Danish and German texts differ in width, so an unchanged width would mean the label kept
    // its old size; the next check ties the new width to the German text.
    EXPECT_NE(ui.Step2->width(), danish);
    EXPECT_EQ(ui.Step2->width(), ui.Step2->sizeHint().width());
}

TEST_F(Languages, eachFlagInstallsItsTranslatorForTheWholeProgram)
{
    start();
    // English comes last on purpose: translate() returns the source text when no translator has
    // the entry, so "Next step" also shows that the German one no longer answers.
    const struct {
        QPushButton* Ui_TForm1::*button;
        const char* nextStep;
    } cases[] = {
        {&Ui_TForm1::DKBtn, "Næste step"},
        {&Ui_TForm1::GBtn, "Weiter"},
        {&Ui_TForm1::UKBtn, "Next step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nextStep);
        (ui.*c.button)->click();
        EXPECT_EQ(QCoreApplication::translate("Texts", "Next step"), QString::fromUtf8(c.nextStep));
    }
}

// A translator who left a text out, or marked it unfinished, shows up here before a user sees
// English in the middle of Danish.
TEST(Translations, everyTextHasAFinishedTranslation)
{
    // English is left out because it is the source language of the texts.
    for (Language language : {Language::Danish, Language::German}) {
        SCOPED_TRACE(int(language));
        const std::vector<std::string> missing = Texts::MissingTranslations(language);
        // The message is built only when the check fails, so missing[0] is read only from a list
        // that has an entry.
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << missing[0];
    }
    for (const char* file : {"virerora-updater_da.ts", "virerora-updater_de.ts"}) {
        // The directory macro is a string literal, joined with the slash at compile time.
        QFile ts(QStringLiteral(VIRERORA_TRANSLATIONS_DIR "/") + QLatin1String(file));
        ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(ts.readAll());
        EXPECT_FALSE(text.contains(QLatin1String("type=\"unfinished\""))) << file;
        // An empty element can stand without the unfinished mark, so it is searched for
        // separately.
        EXPECT_FALSE(text.contains(QLatin1String("<translation></translation>"))) << file;
    }
}
