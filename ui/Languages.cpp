// The language buttons and the re-labelling of the window's fixed texts.
#include "FlUpdate.h"

#include "TextFit.h"
#include "Texts.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QTranslator>
#include <QLabel>

using Texts::Q;

namespace {

// The chosen language's translator is the application's, so every translated text follows it.
void InstallTranslator(std::uint8_t language)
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
    Language = Texts::English;
    InstallTranslator(Language);
    ApplyLanguage();
}

void TForm1::DKBtnClick()
{
    Language = Texts::Danish;
    InstallTranslator(Language);
    ApplyLanguage();
}

void TForm1::GBtnClick()
{
    Language = Texts::German;
    InstallTranslator(Language);
    ApplyLanguage();
}

void TForm1::ApplyLanguage()
{
    const Texts::Language* texts = Texts::For(Language);
    if (!texts)
        return;

    const Texts::Connection* connection = ConnectionTexts(Language, Connected);
    setWindowTitle(Q(connection->title));
    SetCaption(Lap1, Q(connection->status));

    OrderBox->setTitle(Q(texts->orderBox));
    ExplanationBox->setTitle(Q(texts->explanationBox));
    SoftwareBox->setTitle(Q(texts->softwareBox));
    SetCaption(Label4, Q(texts->sentCaption));
    SetCaption(Lap12, Q(texts->serialCaption));
    // A failed transfer's text is ours and stays, in the new language; every other
    // instruction gives way to the introduction until the wizard's next text.
    if (transferFailure)
        ShowTransferFailure();
    else
        SetCaption(Comment, Q(IntroText(Language)));
    QLabel* const steps[] = {Step1, Step2, Step3, Step4, Step5, Step6, Step7, Step8};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        SetCaption(steps[i], Q(texts->steps[i]));
    TextFit::MatchFonts({std::begin(steps), std::end(steps)});
    ApplyUsbHintText();
}
