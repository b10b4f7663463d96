// The language buttons and the window's fixed texts: group titles, step lines and captions.
#include "FlUpdate.h"

#include "TextFit.h"
#include "Texts.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTranslator>

using Texts::Q;

namespace {

// The chosen language's translator is the application's, so every translated text follows it.
void InstallTranslator(Language language)
{
    static QTranslator* installed = nullptr;
    if (installed)
        QCoreApplication::removeTranslator(installed);
    installed = Texts::Translator(language);
    if (installed)
        QCoreApplication::installTranslator(installed);
}

} // namespace

void TForm1::UKBtnClick()
{
    ChooseLanguage(Language::English);
}

void TForm1::DKBtnClick()
{
    ChooseLanguage(Language::Danish);
}

void TForm1::GBtnClick()
{
    ChooseLanguage(Language::German);
}

void TForm1::ChooseLanguage(Language language)
{
    InstallTranslator(language);
    wizard_.ChooseLanguage(language);
    ShowWizard();
}

void TForm1::ApplyLanguage(const Texts::Table& texts)
{
    OrderBox->setTitle(Q(texts.orderBox));
    ExplanationBox->setTitle(Q(texts.explanationBox));
    SoftwareBox->setTitle(Q(texts.softwareBox));
    SetCaption(Label4, Q(texts.sentCaption));
    SetCaption(Lap12, Q(texts.serialCaption));
    QLabel* const steps[] = {Step1, Step2, Step3, Step4, Step5, Step6, Step7, Step8};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        SetCaption(steps[i], Q(texts.steps[i]));
    TextFit::MatchFonts({std::begin(steps), std::end(steps)});
}
