/*
 * Keeps the wizard's wording in one table per language and hands out pointers into it. The English
 * table is a constant; the Danish and German ones are copies whose texts are replaced when that
 * language is first asked for, and they stay until the program ends. The English sentence is also
 * the lookup key, so after a change to it the other languages show the new English until their
 * translation files follow. A language outside these three gives null, which callers have to check
 * for.
 */
#include "Texts.h"

#include <QTranslator>

#include <deque>

namespace Texts {
namespace {

// clang-format off
// The source texts, in English. Danish and German come from translations/*.ts, compiled into
// the program; the flag buttons' names are each in their own language there too.
const Table Source{
    .searching = {.title = QT_TRANSLATE_NOOP("Texts", "ZANTRO VIRERORA UPDATER"), .status = QT_TRANSLATE_NOOP("Texts", "looking...")},
    .connected = {.title = QT_TRANSLATE_NOOP("Texts", "ZANTRO VIRERORA UPDATER (Virerora found)"), .status = QT_TRANSLATE_NOOP("Texts", "found")},
    .intro = QT_TRANSLATE_NOOP("Texts", "It is simple to upgrade your Zantro Virerora. You just need to follow 8 simple steps. "
        "It is important you follow the steps in the right order. "
        "Start by pressing the Start button."),
    .orderBox = QT_TRANSLATE_NOOP("Texts", "Sequence"),
    .explanationBox = QT_TRANSLATE_NOOP("Texts", "Explanation"),
    .softwareBox = QT_TRANSLATE_NOOP("Texts", "New Software"),
    .sentCaption = QT_TRANSLATE_NOOP("Texts", "Sent:"),
    .serialCaption = QT_TRANSLATE_NOOP("Texts", "Serial number:"),
    .steps = {
        QT_TRANSLATE_NOOP("Texts", "Step 1: turn Virerora on in Service mode"),
        QT_TRANSLATE_NOOP("Texts", "Step 2: connect USB cable from PC to Virerora"),
        QT_TRANSLATE_NOOP("Texts", "Step 3: change Virerora to \"PC SETUP\""),
        QT_TRANSLATE_NOOP("Texts", "Step 4: press the FUNC button"),
        QT_TRANSLATE_NOOP("Texts", "Step 5: press UPDATE"),
        QT_TRANSLATE_NOOP("Texts", "Step 6: wait for Virerora to turn off (56 seconds)"),
        QT_TRANSLATE_NOOP("Texts", "Step 7: disconnect the USB cable again"),
        QT_TRANSLATE_NOOP("Texts", "Step 8: turn Virerora on and verify message"),
    },
    .nextStep = QT_TRANSLATE_NOOP("Texts", "Next step"),
    .update = QT_TRANSLATE_NOOP("Texts", "UPDATE"),
    .finish = QT_TRANSLATE_NOOP("Texts", "FINISH"),
    .switchOnInServiceMode = QT_TRANSLATE_NOOP("Texts", "Turn on the Virerora in Service mode. This is done by holding down SETUP when you press the "
        "MODE button."),
    .connectCable = QT_TRANSLATE_NOOP("Texts", "Connect the USB cable between the PC and the Virerora. You can do that even when both PC "
        "and Virerora are turned on!"),
    .selectPcSetup = QT_TRANSLATE_NOOP("Texts", "Press the SETUP button many times until the display shows \"PC SETUP\"."),
    .pressFunc = QT_TRANSLATE_NOOP("Texts", "Press the FUNC button. The Virerora shows \"UPDATING\" in the display. Information about "
        "the Virerora is then send to the PC program."),
    .lastWarning = QT_TRANSLATE_NOOP("Texts", "WARNING... You are now ready to update the program in the Virerora. When you press UPDATE, "
        "there is no way back. You can not interrupt or regret during the process! You can press "
        "and hold MODE for more than 6 seconds to turn the Virerora off!"),
    .sending = QT_TRANSLATE_NOOP("Texts", "The new program is transmitted to the Virerora where it is stored in memory. The program "
        "will be updated later. It takes about 13 seconds to send the program and after that the "
        "update is started."),
    .updateStarts = QT_TRANSLATE_NOOP("Texts", "Now the update starts. The green LED is on when the display is updated and the red LED is "
        "on when the main box is updated. The whole process is taking 43 seconds and after that, "
        "the Virerora turns off."),
    .removeCable = QT_TRANSLATE_NOOP("Texts", "Remove the USB cable from the Virerora again."),
    .switchOnAndRead = QT_TRANSLATE_NOOP("Texts", "When you turn on the Virerora (with MODE) it will show a message in the display. If it is "
        "\"FLASHED\", the Virerora is updated and ready to use. You can control the versionnumber in "
        "Servicemode. Press FINISH to exit the program. Thanks for choosing ZANTRO"),
    .firmwareTooOld = QT_TRANSLATE_NOOP("Texts", "Wrong version of Firmware! You need to update the Flash Update program in the Virerora. "
        "You can download it from our homepage"),
    .wrongSubmodel = QT_TRANSLATE_NOOP("Texts", "Wrong Virerora submodel. You need to be sure you are not trying to update a A model with "
        "the program for a C model."),
    .wrongModel = QT_TRANSLATE_NOOP("Texts", "Wrong Virerora. You need to be sure you are not trying to update a 4410 model with the "
        "program for a 5530 model!"),
    .transferFailed = QT_TRANSLATE_NOOP("Texts", "The transfer failed after %1 bytes. The Virerora was not told to update. Hold MODE for "
        "more than 6 seconds to switch the Virerora off, then start the updater again."),
    .startNotConfirmed = QT_TRANSLATE_NOOP("Texts", "The program was sent (%1 bytes), but the Virerora may not have received the command to "
        "start the update. Wait one minute. If the Virerora is still on then, hold MODE for more "
        "than 6 seconds to switch it off, and start the updater again."),
    .programDamaged = QT_TRANSLATE_NOOP("Texts", "This copy of the updater is damaged: the new program inside it is not the one it was "
        "made with. Nothing has been sent to your Virerora. Download the updater again and start the "
        "new copy."),
    .cableLostWhileStarting = QT_TRANSLATE_NOOP("Texts", "The USB cable came out while the update was starting. If the Virerora did not receive all "
        "of the new program, it does not update itself and will not show \"FLASHED\". When the "
        "countdown has ended, switch it on (with MODE) and read its message. If it does not show "
        "\"FLASHED\", run the updater again."),
    .usbNoPermission = QT_TRANSLATE_NOOP("Texts", "The USB cable is plugged in, but this user may not open it. Install the updater's udev "
        "rule, then unplug the cable and plug it in again."),
    .usbBusy = QT_TRANSLATE_NOOP("Texts", "The USB cable is plugged in, but another program or the serial port driver holds it. "
        "Unplug the cable and plug it in again."),
    .usbFailed = QT_TRANSLATE_NOOP("Texts", "The USB cable is plugged in, but the Virerora could not be opened. Unplug the cable and "
        "plug it in again."),
    .usbNoDriver = QT_TRANSLATE_NOOP("Texts", "The USB driver for the cable is not installed on this computer. Install FTDI's D2XX "
        "driver, then start the updater again."),
    .severalAdapters = QT_TRANSLATE_NOOP("Texts", "%1 USB serial adapters are plugged in. The updater talks only to the first, which may not "
        "be the Virerora: unplug the others, then unplug the Virerora's cable and plug it in again."),
    .reportSaved = QT_TRANSLATE_NOOP("Texts", "A report for support was saved as %1"),
    .languageName = QT_TRANSLATE_NOOP("Texts", "English"),
}; // clang-format on

// Every text of a table, for translating it.
template <class Visit> void ForEachText(Table& texts, Visit visit)
{
    // The visitor gets each pointer by reference, so it can put another text in its place. The two
    // connection states are named here one by one; a third would need adding.
    for (Connection* connection : {&texts.searching, &texts.connected}) {
        visit(connection->title);
        visit(connection->status);
    }
    // A plain text added to the table has to be added to this list as well. Left out, it would
    // stay English in the other languages and not be reported as missing, because only visited
    // texts are looked up. List it once: a second visit would look up the translated text instead
    // of the English key.
    for (const char** text : {&texts.intro,
                              &texts.orderBox,
                              &texts.explanationBox,
                              &texts.softwareBox,
                              &texts.sentCaption,
                              &texts.serialCaption,
                              &texts.nextStep,
                              &texts.update,
                              &texts.finish,
                              &texts.switchOnInServiceMode,
                              &texts.connectCable,
                              &texts.selectPcSetup,
                              &texts.pressFunc,
                              &texts.lastWarning,
                              &texts.sending,
                              &texts.updateStarts,
                              &texts.removeCable,
                              &texts.switchOnAndRead,
                              &texts.firmwareTooOld,
                              &texts.wrongSubmodel,
                              &texts.wrongModel,
                              &texts.transferFailed,
                              &texts.startNotConfirmed,
                              &texts.programDamaged,
                              &texts.cableLostWhileStarting,
                              &texts.usbNoPermission,
                              &texts.usbBusy,
                              &texts.usbFailed,
                              &texts.usbNoDriver,
                              &texts.severalAdapters,
                              &texts.reportSaved,
                              &texts.languageName})
        visit(*text);
    // The steps are an array, so a further element is visited without a change here.
    for (const char*& step : texts.steps)
        visit(step);
}

// One language's texts from its compiled translation, kept for the whole run.
class Translation {
public:
    // Starts as a copy of the English table, which copies pointers and not characters. Until a
    // text is replaced it points at the English literal, and that is what makes English the
    // fallback. The code picks the resource: "da" loads virerora-updater_da.qm from the files
    // built into the program.
    explicit Translation(const char* code)
        : texts(Source)
    {
        // A file that does not load leaves every text missing, which the tests report.
        [[maybe_unused]] const bool loaded = translator.load(
            QStringLiteral(":/i18n/virerora-updater_%1.qm").arg(QLatin1String(code)));
        ForEachText(texts, [this](const char*& text) {
            // The context "Texts" has to match the one in the QT_TRANSLATE_NOOP entries above, or
            // nothing is found. An empty result is how the translator says that it has no entry.
            const QString translated = translator.translate("Texts", text);
            if (translated.isEmpty()) {
                missing.emplace_back(text);
                return; // the English text rather than none
            }
            // translated ends with this call, so its UTF-8 bytes are stored in the object first
            // and the table then points at the stored copy.
            text = storage.emplace_back(translated.toUtf8()).constData();
        });
    }

    // Also handed out through Translator() for installing in the application, so the same loaded
    // file serves both this table and Qt's own lookups.
    QTranslator translator;
    Table texts;
    // The English texts that had no translation, in the order they were visited.
    std::vector<std::string> missing;

private:
    // A deque leaves its elements in place as it grows, so pointers taken earlier stay good while
    // later texts are added. Nothing may be changed or removed here while the table is in use.
    std::deque<QByteArray> storage; // what the texts point into
};

// Finds the one Translation of a language, or null for English, which needs none, and for unknown
// values. A new language needs a case here with its own static object.
Translation* TranslationOf(::Language language)
{
    switch (language) {
    case ::Language::Danish: {
        // Built on the first request and then kept, so the file is loaded once and pointers into
        // the table stay valid when the user switches to another language and back.
        static Translation danish("da");
        return &danish;
    }
    case ::Language::German: {
        static Translation german("de");
        return &german;
    }
    default: return nullptr;
    }
}

} // namespace

const Table* For(::Language language)
{
    // English is answered before TranslationOf is asked, because null from there would otherwise
    // read as an unknown language.
    if (language == ::Language::English)
        return &Source;
    const Translation* translation = TranslationOf(language);
    return translation ? &translation->texts : nullptr;
}

QTranslator* Translator(::Language language)
{
    // Null for English is a normal answer: the caller then only removes the translator installed
    // before, and the English source texts show through. The object stays owned here and must not
    // be deleted by the caller. It is not const because Qt installs translators through a plain
    // pointer.
    Translation* translation = TranslationOf(language);
    return translation ? &translation->translator : nullptr;
}

std::vector<std::string> MissingTranslations(::Language language)
{
    // Asking loads the language if it has not been used yet. An empty list means that all texts
    // were found, but English and unknown values give one as well, so it does not prove that a
    // language exists.
    const Translation* translation = TranslationOf(language);
    return translation ? translation->missing : std::vector<std::string>{};
}

QString FirmwareDownloadAddress()
{
    // Fixed when the program is built: the macro has to be a string literal, because
    // QStringLiteral makes the string at compile time.
    return QStringLiteral(VIRERORA_FIRMWARE_DOWNLOAD_URL);
}

} // namespace Texts
const Texts::Connection* ConnectionTexts(Language language, bool connected)
{
    // Null is passed on for an unknown language; the presence monitor then leaves the title and
    // the status as they are.
    const Texts::Table* texts = Texts::For(language);
    if (!texts)
        return nullptr;
    // Points into a table that lives as long as the program, so the caller may keep it. It does
    // not follow a later change of language, though, and has to be fetched again then.
    return connected ? &texts->connected : &texts->searching;
}

const char* IntroText(Language language)
{
    // The same rule as above: null for an unknown language, otherwise a text the caller must not
    // free.
    const Texts::Table* texts = Texts::For(language);
    return texts ? texts->intro : nullptr;
}
