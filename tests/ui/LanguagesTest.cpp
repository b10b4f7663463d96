// The language buttons re-label the window's fixed texts and nothing else.
#include "FormFixture.h"

#include "Texts.h"

#include <QFile>

#include <array>

class Languages : public FormFixture {};

TEST_F(Languages, eachButtonRelabelsTitleWordBoxesCaptionsIntroAndSteps)
{
    // Per language: the title and status word without and with the device, then OrderBox,
    // Label4, Lap12, the start of the introduction and step line 8.
    const struct {
        QPushButton* TForm1::*button;
        int language;
        std::array<std::array<const char*, 2>, 2> titleAndWord; // searching, connected
        std::array<const char*, 5> fixed;
    } languages[] = {
        {&TForm1::DKBtn,
         1,
         {{{"ZANTRO VIRERORA OPDATER", "leder..."},
           {"ZANTRO VIRERORA OPDATER (Virerora fundet)", "fundet"}}},
         {"Rækkefølge", "Sendt:", "Serienummer:", "Det er simpelt",
          "Step 8: tænd Virerora og kontrollér beskeden"}},
        {&TForm1::UKBtn,
         2,
         {{{"ZANTRO VIRERORA UPDATER", "looking..."},
           {"ZANTRO VIRERORA UPDATER (Virerora found)", "found"}}},
         {"Sequence", "Sent:", "Serial number:", "It is simple",
          "Step 8: turn Virerora on and verify message"}},
        {&TForm1::GBtn,
         3,
         {{{"ZANTRO VIRERORA AKTUALISIERUNG", "suche..."},
           {"ZANTRO VIRERORA AKTUALISIERUNG (Virerora gefunden)", "gefunden"}}},
         {"Reihenfolge", "Gesendet:", "Seriennummer:", "Ihren Zantro Virerora",
          "Schritt 8: Virerora einschalten, Meldung prüfen"}},
    };
    start();
    for (const auto& c : languages) {
        for (bool connected : {false, true}) {
            SCOPED_TRACE(c.titleAndWord[connected][0]);
            if (connected != form->connected()) {
                if (connected)
                    fake->plug();
                else
                    fake->unplug();
                form->Timer1Timer();
                form->Timer1Timer();
                ASSERT_EQ(form->connected(), connected);
            }
            form->Step3->setEnabled(true);
            form->GoBtn->setText("Caption before");
            form->Comment->setText("current instructions");

            (form.get()->*c.button)->click();

            EXPECT_EQ(form->language(), c.language);
            const auto [title, word] = c.titleAndWord[connected];
            const auto [order, sent, serial, intro, step8] = c.fixed;
            EXPECT_EQ(form->windowTitle(), QString::fromUtf8(title));
            EXPECT_EQ(form->Lap1->text(), QString::fromUtf8(word));
            EXPECT_EQ(form->OrderBox->title(), QString::fromUtf8(order));
            EXPECT_EQ(form->Label4->text(), QString::fromUtf8(sent));
            EXPECT_EQ(form->Lap12->text(), QString::fromUtf8(serial));
            EXPECT_TRUE(form->Comment->text().startsWith(QString::fromUtf8(intro)));
            EXPECT_EQ(form->Step8->text(), QString::fromUtf8(step8));
            EXPECT_EQ(form->GoBtn->text(), "Caption before") << "the wizard owns the caption";
            EXPECT_TRUE(form->Step3->isEnabled()) << "enabled states stay";
            EXPECT_FALSE(form->Step4->isEnabled());
        }
    }
}

TEST_F(Languages, theDanishIntroKeepsItsTwoBlanksAndExactText)
{
    start();
    form->DKBtn->click();
    EXPECT_EQ(
        form->Comment->text(),
        QString::fromUtf8("Det er simpelt at opdatere din Zantro Virerora. Du skal blot følge "
                          "8 simple step. Det er vigtigt at du følge alle steps i den "
                          "nævnte rækkefølge. Begynd med at trykke på  Start knappen."));
    EXPECT_EQ(form->ExplanationBox->title(), "Forklaring");
    EXPECT_EQ(form->SoftwareBox->title(), "Nyt Software");
}

TEST_F(Languages, withoutTextsNothingChanges)
{
    start();
    const QString title = form->windowTitle();
    const QString comment = form->Comment->text();
    TForm1TestAccess::setLanguage(*form, 9);
    TForm1TestAccess::applyLanguage(*form);
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->Comment->text(), comment);
}

TEST_F(Languages, selfSizingLabelsFollowTheirText)
{
    start();
    form->DKBtn->click();
    const int danish = form->Step2->width();
    form->GBtn->click();
    EXPECT_NE(form->Step2->width(), danish);
    EXPECT_EQ(form->Step2->width(), form->Step2->sizeHint().width());
}

TEST_F(Languages, eachFlagInstallsItsTranslatorForTheWholeProgram)
{
    start();
    const struct {
        QPushButton* TForm1::*button;
        const char* nextStep;
    } cases[] = {
        {&TForm1::DKBtn, "Næste step"},
        {&TForm1::GBtn, "Weiter"},
        {&TForm1::UKBtn, "Next step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nextStep);
        (form.get()->*c.button)->click();
        EXPECT_EQ(QCoreApplication::translate("Texts", "Next step"), QString::fromUtf8(c.nextStep));
    }
}

// A translator who left a text out, or marked it unfinished, shows up here before a user sees
// English in the middle of Danish.
TEST(Translations, everyTextHasAFinishedTranslation)
{
    for (std::uint8_t language : {Texts::Danish, Texts::German}) {
        SCOPED_TRACE(int(language));
        const std::vector<std::string> missing = Texts::MissingTranslations(language);
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << missing[0];
    }
    for (const char* file : {"virerora-updater_da.ts", "virerora-updater_de.ts"}) {
        QFile ts(QStringLiteral(VIRERORA_TRANSLATIONS_DIR "/") + QLatin1String(file));
        ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(ts.readAll());
        EXPECT_FALSE(text.contains(QLatin1String("type=\"unfinished\""))) << file;
        EXPECT_FALSE(text.contains(QLatin1String("<translation></translation>"))) << file;
    }
}
