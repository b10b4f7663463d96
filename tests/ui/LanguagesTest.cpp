// The language buttons re-label the window's fixed texts and nothing else.
#include "FormFixture.h"

#include "Texts.h"

#include <QFile>

class Languages : public FormFixture {};

TEST_F(Languages, eachButtonRelabelsTitleWordBoxesCaptionsIntroAndSteps)
{
    const struct {
        QPushButton* TForm1::*button;
        int language;
        bool connected;
        const char* title;
        const char* word;
        const char* order;
        const char* sent;
        const char* serial;
        const char* intro;
        const char* step8;
    } cases[] = {
        {&TForm1::DKBtn, 1, false, "ZANTRO VIRERORA OPDATER", "leder...", "Rækkefølge", "Sendt:",
         "Serienummer:", "Det er simpelt", "Step 8: tænd Virerora og kontrollér beskeden"},
        {&TForm1::DKBtn, 1, true, "ZANTRO VIRERORA OPDATER (Virerora fundet)", "fundet",
         "Rækkefølge", "Sendt:", "Serienummer:", "Det er simpelt",
         "Step 8: tænd Virerora og kontrollér beskeden"},
        {&TForm1::UKBtn, 2, false, "ZANTRO VIRERORA UPDATER", "looking...", "Sequence",
         "Sent:", "Serial number:", "It is simple", "Step 8: turn Virerora on and verify message"},
        {&TForm1::UKBtn, 2, true, "ZANTRO VIRERORA UPDATER (Virerora found)", "found", "Sequence",
         "Sent:", "Serial number:", "It is simple", "Step 8: turn Virerora on and verify message"},
        {&TForm1::GBtn, 3, false, "ZANTRO VIRERORA AKTUALISIERUNG", "suche...", "Reihenfolge",
         "Gesendet:", "Seriennummer:", "Ihren Zantro Virerora",
         "Schritt 8: Virerora einschalten, Meldung prüfen"},
        {&TForm1::GBtn, 3, true, "ZANTRO VIRERORA AKTUALISIERUNG (Virerora gefunden)", "gefunden",
         "Reihenfolge", "Gesendet:", "Seriennummer:", "Ihren Zantro Virerora",
         "Schritt 8: Virerora einschalten, Meldung prüfen"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.connected != form->connected()) {
            if (c.connected)
                fake->plug();
            else
                fake->unplug();
            form->Timer1Timer();
            form->Timer1Timer();
            ASSERT_EQ(form->connected(), c.connected);
        }
        form->Step3->setEnabled(true);
        form->GoBtn->setText("Caption before");
        form->Comment->setText("current instructions");

        (form.get()->*c.button)->click();

        EXPECT_EQ(form->language(), c.language);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(form->Lap1->text(), QString::fromUtf8(c.word));
        EXPECT_EQ(form->OrderBox->title(), QString::fromUtf8(c.order));
        EXPECT_EQ(form->Label4->text(), QString::fromUtf8(c.sent));
        EXPECT_EQ(form->Lap12->text(), QString::fromUtf8(c.serial));
        EXPECT_TRUE(form->Comment->text().startsWith(QString::fromUtf8(c.intro)));
        EXPECT_EQ(form->Step8->text(), QString::fromUtf8(c.step8));
        EXPECT_EQ(form->GoBtn->text(), "Caption before") << "the wizard owns the caption";
        EXPECT_TRUE(form->Step3->isEnabled()) << "enabled states stay";
        EXPECT_FALSE(form->Step4->isEnabled());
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
