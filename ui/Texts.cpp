#include "Texts.h"

namespace Texts {
namespace {

// clang-format off
const Language DanishTexts{
    {"ZANTRO VIRERORA OPDATER", "leder..."},
    {"ZANTRO VIRERORA OPDATER (Virerora fundet)", "fundet"},
    "Det er simpelt at opdatere din Zantro Virerora. Du skal blot følge 8 simple step. "
    "Det er vigtigt at du følge alle steps i den nævnte rækkefølge. "
    "Begynd med at trykke på  Start knappen.",
    "Rækkefølge",
    "Forklaring",
    "Nyt Software",
    "Sendt:",
    "Serienummer:",
    {
        "Step 1: tænd Virerora i Service mode",
        "Step 2: tilslut USB kabel mellem PC og Virerora",
        "Step 3: skift Virerora til \"PC SETUP\"",
        "Step 4: tryk på FUNC knappen",
        "Step 5: tryk OPDATER",
        "Step 6: vent til Laptimeren slukker (56 sekunder)",
        "Step 7: fjern USB kablet mellem PC og Virerora",
        "Step 8: tænd Virerora og kontrollér beskeden",
    },
    "Næste step",
    "OPDATER",
    "FÆRDIG",
    "Tænd for Laptimeren i Servicemode. Dette gøres ved at holde SETUP knappen nede samtidig "
    "med at der trykkes på MODE knappen.",
    "Tilslut USB kablet mellem PC og Virerora. Det må du gerne gøre når både PC og Virerora er "
    "tændt!",
    "Tryk gentagne gange på SETUP knappen til der står \"PC SETUP\" i displayet.",
    "Tryk på FUNC knappen. Laptimeren skifter til at vise \"UPDATING\" i displayet. "
    "Oplysninger om Laptimeren sendes så til opdateringsprogrammet.",
    "ADVARSEL... Nu er du klar til at opdatere programmet i Laptimeren. Når du trykker på "
    "OPDATER er der ingen vej tilbage. Du kan ikke afbryde eller fortryde undervejs! Du kan "
    "holde MODE knappen nede i mindst 6 sekunder for at slukke Laptimeren!",
    "Det nye program sendes til Laptimeren og det gemmes i hukommelsen. Det er først senere at "
    "selve programmet bliver opdateret. Det tager ca. 13 sekunder at sende programmet "
    "hvorefter opdateringen starter.",
    "Nu starter opdatingen. Den grønne lampe lyser når displayet opdateres og den røde når main "
    "boksen opdateres. Det hele tager 43 sekunder hvorefter Laptimeren slukker.",
    "Fjern USB kablet fra Laptimeren igen.",
    "Når du tænder for Laptimeren (med MODE knappen) vil den skrive en besked i displayet. Hvis "
    "det er \"FLASHED\" er programmet opdateret og klar til brug. Du kan kontrollere "
    "versionsnummeret i Servicemode. Tryk på FÆRDIG for at afslutte. God fornøjelse!",
    "Forkert version af Firmware! Du bliver nødt til at opdatere Flash Opdate programmet i "
    "Laptimeren. Dette er et separat program som hentes på",
    "Forkert Virerora variant. Du skal være sikker på at du ikke prøver at opdatere f.eks. en A "
    "model med programmet til en C model!",
    "Forkert Virerora. Du skal være sikker på at du ikke prøver at opdatere f.eks. en 4410 model "
    "med programmet til en 5530 model!",
    "Overførslen mislykkedes efter %1 bytes. Laptimeren har ikke fået besked om at opdatere. "
    "Hold MODE knappen nede i mere end 6 sekunder for at slukke Laptimeren, og start så "
    "opdateringsprogrammet igen.",
    "Programmet blev sendt (%1 bytes), men Laptimeren har måske ikke fået besked om at starte "
    "opdateringen. Vent et minut. Er Laptimeren stadig tændt, så hold MODE knappen nede i mere "
    "end 6 sekunder for at slukke den, og start så opdateringsprogrammet igen.",
    "USB kablet er tilsluttet, men denne bruger må ikke åbne det. Installer programmets "
    "udev-regel, og tag så kablet ud og sæt det i igen.",
    "USB kablet er tilsluttet, men et andet program eller serielporten bruger det. Tag kablet "
    "ud og sæt det i igen.",
    "USB kablet er tilsluttet, men Virerora kunne ikke åbnes. Tag kablet ud og sæt det i igen.",
    "Dansk",
};

const Language EnglishTexts{
    {"ZANTRO VIRERORA UPDATER", "looking..."},
    {"ZANTRO VIRERORA UPDATER (Virerora found)", "found"},
    "It is simple to upgrade your Zantro Virerora. You just need to follow 8 simple steps. "
    "It is important you follow the steps in the right order. "
    "Start by pressing the Start button.",
    "Sequence",
    "Explanation",
    "New Software",
    "Sent:",
    "Serial number:",
    {
        "Step 1: turn Virerora on in Service mode",
        "Step 2: connect USB cable from PC to Virerora",
        "Step 3: change Virerora to \"PC SETUP\"",
        "Step 4: press the FUNC button",
        "Step 5: press UPDATE",
        "Step 6: wait for Virerora to turn off (56 seconds)",
        "Step 7: disconnect the USB cable again",
        "Step 8: turn Virerora on and verify message",
    },
    "Next step",
    "UPDATE",
    "FINISH",
    "Turn on the Virerora in Service mode. This is done by holding down SETUP when you press the "
    "MODE button.",
    "Connect the USB cable between the PC and the Virerora. You can do that even when both PC "
    "and Virerora are turned on!",
    "Press the SETUP button many times until the display shows \"PC SETUP\".",
    "Press the FUNC button. The Virerora shows \"UPDATING\" in the display. Information about "
    "the Virerora is then send to the PC program.",
    "WARNING... You are now ready to update the program in the Virerora. When you press UPDATE, "
    "there is no way back. You can not interrupt or regret during the process! You can press "
    "and hold MODE for more than 6 seconds to turn the Virerora off!",
    "The new program is transmitted to the Virerora where it is stored in memory. The program "
    "will be updated later. It takes about 13 seconds to send the program and after that the "
    "update is started.",
    "Now the update starts. The green LED is on when the display is updated and the red LED is "
    "on when the main box is updated. The whole process is taking 43 seconds and after that, "
    "the Virerora turns off.",
    "Remove the USB cable from the Virerora again.",
    "When you turn on the Virerora (with MODE) it will show a message in the display. If it is "
    "\"FLASHED\", the Virerora is updated and ready to use. You can control the versionnumber in "
    "Servicemode. Press FINISH to exit the program. Thanks for choosing ZANTRO",
    "Wrong version of Firmware! You need to update the Flash Update program in the Virerora. "
    "You can download it from our homepage",
    "Wrong Virerora submodel. You need to be sure you are not trying to update a A model with "
    "the program for a C model.",
    "Wrong Virerora. You need to be sure you are not trying to update a 4410 model with the "
    "program for a 5530 model!",
    "The transfer failed after %1 bytes. The Virerora was not told to update. Hold MODE for "
    "more than 6 seconds to switch the Virerora off, then start the updater again.",
    "The program was sent (%1 bytes), but the Virerora may not have received the command to "
    "start the update. Wait one minute. If the Virerora is still on then, hold MODE for more "
    "than 6 seconds to switch it off, and start the updater again.",
    "The USB cable is plugged in, but this user may not open it. Install the updater's udev "
    "rule, then unplug the cable and plug it in again.",
    "The USB cable is plugged in, but another program or the serial port driver holds it. "
    "Unplug the cable and plug it in again.",
    "The USB cable is plugged in, but the Virerora could not be opened. Unplug the cable and "
    "plug it in again.",
    "English",
};

const Language GermanTexts{
    {"ZANTRO VIRERORA AKTUALISIERUNG", "suche..."},
    {"ZANTRO VIRERORA AKTUALISIERUNG (Virerora gefunden)", "gefunden"},
    "Ihren Zantro Virerora zu aktualisieren ist ganz einfach: Sie folgen nur 8 einfachen "
    "Schritten. Halten Sie sich dabei unbedingt an die angegebene Reihenfolge. "
    "Klicken Sie zu Beginn auf Start.",
    "Reihenfolge",
    "Erklärung",
    "Neue Software",
    "Gesendet:",
    "Seriennummer:",
    {
        "Schritt 1: Virerora im Servicemodus einschalten",
        "Schritt 2: Virerora per USB mit dem PC verbinden",
        "Schritt 3: Virerora auf \"PC SETUP\" stellen",
        "Schritt 4: FUNC-Taste drücken",
        "Schritt 5: UPDATE drücken",
        "Schritt 6: warten, bis Virerora ausgeht (56 Sek.)",
        "Schritt 7: USB-Kabel wieder abziehen",
        "Schritt 8: Virerora einschalten, Meldung prüfen",
    },
    "Weiter",
    "UPDATE",
    "FERTIG",
    "Schalten Sie den Virerora im Servicemodus ein. Halten Sie dazu die SETUP-Taste gedrückt, "
    "während Sie die MODE-Taste drücken.",
    "Verbinden Sie PC und Virerora mit dem USB-Kabel. Das dürfen Sie auch tun, während PC und "
    "Virerora eingeschaltet sind!",
    "Drücken Sie die SETUP-Taste so oft, bis im Display \"PC SETUP\" steht.",
    "Drücken Sie die FUNC-Taste. Der Virerora zeigt dann \"UPDATING\" im Display und sendet "
    "Informationen über sich an das PC-Programm.",
    "WARNUNG... Jetzt kann das Programm im Virerora aktualisiert werden. Nach einem Klick auf "
    "UPDATE gibt es kein Zurück: Der Vorgang lässt sich weder abbrechen noch rückgängig machen! "
    "Halten Sie MODE mindestens 6 Sekunden gedrückt, um den Virerora auszuschalten!",
    "Das neue Programm wird zum Virerora übertragen und dort gespeichert. Aktualisiert wird das "
    "Programm erst danach. Die Übertragung dauert etwa 13 Sekunden, dann beginnt das Update.",
    "Jetzt beginnt das Update. Die grüne LED leuchtet, während das Display aktualisiert wird, "
    "die rote, während die Hauptbox aktualisiert wird. Das Ganze dauert 43 Sekunden, danach "
    "schaltet sich der Virerora aus.",
    "Ziehen Sie das USB-Kabel wieder vom Virerora ab.",
    "Schalten Sie den Virerora (mit MODE) ein: Er zeigt eine Meldung im Display. Steht dort "
    "\"FLASHED\", ist er aktualisiert und einsatzbereit. Die Versionsnummer sehen Sie im "
    "Servicemodus. Mit FERTIG beenden Sie das Programm. Danke, dass Sie ZANTRO gewählt haben!",
    "Falsche Firmware-Version! Zuerst muss das Flash-Update-Programm im Virerora aktualisiert "
    "werden. Sie finden es auf unserer Homepage",
    "Falsche Virerora-Variante. Stellen Sie sicher, dass Sie nicht z. B. ein A-Modell mit dem "
    "Programm für ein C-Modell aktualisieren!",
    "Falscher Virerora. Stellen Sie sicher, dass Sie nicht z. B. ein Modell 4410 mit dem "
    "Programm für ein Modell 5530 aktualisieren!",
    "Die Übertragung ist nach %1 Bytes fehlgeschlagen. Der Virerora wurde nicht zum Update "
    "aufgefordert. Halten Sie MODE länger als 6 Sekunden gedrückt, um den Virerora "
    "auszuschalten, und starten Sie dann das Update-Programm erneut.",
    "Das Programm wurde gesendet (%1 Bytes), aber der Virerora hat den Befehl zum Start des "
    "Updates vielleicht nicht erhalten. Warten Sie eine Minute. Ist der Virerora dann noch "
    "eingeschaltet, halten Sie MODE länger als 6 Sekunden gedrückt, um ihn auszuschalten, und "
    "starten Sie das Update-Programm erneut.",
    "Das USB-Kabel ist eingesteckt, darf aber nicht geöffnet werden. Installieren Sie die "
    "udev-Regel des Programms und stecken Sie das Kabel dann neu ein.",
    "Das USB-Kabel ist eingesteckt, wird aber von einem anderen Programm oder dem "
    "Seriell-Treiber belegt. Stecken Sie das Kabel neu ein.",
    "Das USB-Kabel ist eingesteckt, aber der Virerora ließ sich nicht öffnen. Stecken Sie das "
    "Kabel neu ein.",
    "Deutsch",
};
// clang-format on

} // namespace

const Language* For(std::uint8_t language)
{
    switch (language) {
    case Danish: return &DanishTexts;
    case English: return &EnglishTexts;
    case German: return &GermanTexts;
    default: return nullptr;
    }
}

QString FirmwareDownloadAddress()
{
    return QStringLiteral(VIRERORA_FIRMWARE_DOWNLOAD_URL);
}

} // namespace Texts

const Texts::Connection* ConnectionTexts(std::uint8_t language, bool connected)
{
    const Texts::Language* texts = Texts::For(language);
    if (!texts)
        return nullptr;
    return connected ? &texts->connected : &texts->searching;
}

const char* IntroText(std::uint8_t language)
{
    const Texts::Language* texts = Texts::For(language);
    return texts ? texts->intro : nullptr;
}
