<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da_DK" sourcelanguage="en">
<context>
    <name>Texts</name>
    <message>
        <source>ZANTRO VIRERORA UPDATER</source>
        <translation>ZANTRO VIRERORA OPDATER</translation>
    </message>
    <message>
        <source>looking...</source>
        <translation>leder...</translation>
    </message>
    <message>
        <source>ZANTRO VIRERORA UPDATER (Virerora found)</source>
        <translation>ZANTRO VIRERORA OPDATER (Virerora fundet)</translation>
    </message>
    <message>
        <source>found</source>
        <translation>fundet</translation>
    </message>
    <message>
        <source>It is simple to upgrade your Zantro Virerora. You just need to follow 8 simple steps. It is important you follow the steps in the right order. Start by pressing the Start button.</source>
        <translation>Det er simpelt at opdatere din Zantro Virerora. Du skal blot følge 8 simple step. Det er vigtigt at du følge alle steps i den nævnte rækkefølge. Begynd med at trykke på  Start knappen.</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>Rækkefølge</translation>
    </message>
    <message>
        <source>Explanation</source>
        <translation>Forklaring</translation>
    </message>
    <message>
        <source>New Software</source>
        <translation>Nyt Software</translation>
    </message>
    <message>
        <source>Sent:</source>
        <translation>Sendt:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Serienummer:</translation>
    </message>
    <message>
        <source>Step 1: turn Virerora on in Service mode</source>
        <translation>Step 1: tænd Virerora i Service mode</translation>
    </message>
    <message>
        <source>Step 2: connect USB cable from PC to Virerora</source>
        <translation>Step 2: tilslut USB kabel mellem PC og Virerora</translation>
    </message>
    <message>
        <source>Step 3: change Virerora to &quot;PC SETUP&quot;</source>
        <translation>Step 3: skift Virerora til &quot;PC SETUP&quot;</translation>
    </message>
    <message>
        <source>Step 4: press the FUNC button</source>
        <translation>Step 4: tryk på FUNC knappen</translation>
    </message>
    <message>
        <source>Step 5: press UPDATE</source>
        <translation>Step 5: tryk OPDATER</translation>
    </message>
    <message>
        <source>Step 6: wait for Virerora to turn off (56 seconds)</source>
        <translation>Step 6: vent til Laptimeren slukker (56 sekunder)</translation>
    </message>
    <message>
        <source>Step 7: disconnect the USB cable again</source>
        <translation>Step 7: fjern USB kablet mellem PC og Virerora</translation>
    </message>
    <message>
        <source>Step 8: turn Virerora on and verify message</source>
        <translation>Step 8: tænd Virerora og kontrollér beskeden</translation>
    </message>
    <message>
        <source>Next step</source>
        <translation>Næste step</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>OPDATER</translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation>FÆRDIG</translation>
    </message>
    <message>
        <source>Turn on the Virerora in Service mode. This is done by holding down SETUP when you press the MODE button.</source>
        <translation>Tænd for Laptimeren i Servicemode. Dette gøres ved at holde SETUP knappen nede samtidig med at der trykkes på MODE knappen.</translation>
    </message>
    <message>
        <source>Connect the USB cable between the PC and the Virerora. You can do that even when both PC and Virerora are turned on!</source>
        <translation>Tilslut USB kablet mellem PC og Virerora. Det må du gerne gøre når både PC og Virerora er tændt!</translation>
    </message>
    <message>
        <source>Press the SETUP button many times until the display shows &quot;PC SETUP&quot;.</source>
        <translation>Tryk gentagne gange på SETUP knappen til der står &quot;PC SETUP&quot; i displayet.</translation>
    </message>
    <message>
        <source>Press the FUNC button. The Virerora shows &quot;UPDATING&quot; in the display. Information about the Virerora is then send to the PC program.</source>
        <translation>Tryk på FUNC knappen. Laptimeren skifter til at vise &quot;UPDATING&quot; i displayet. Oplysninger om Laptimeren sendes så til opdateringsprogrammet.</translation>
    </message>
    <message>
        <source>WARNING... You are now ready to update the program in the Virerora. When you press UPDATE, there is no way back. You can not interrupt or regret during the process! You can press and hold MODE for more than 6 seconds to turn the Virerora off!</source>
        <translation>ADVARSEL... Nu er du klar til at opdatere programmet i Laptimeren. Når du trykker på OPDATER er der ingen vej tilbage. Du kan ikke afbryde eller fortryde undervejs! Du kan holde MODE knappen nede i mindst 6 sekunder for at slukke Laptimeren!</translation>
    </message>
    <message>
        <source>The new program is transmitted to the Virerora where it is stored in memory. The program will be updated later. It takes about 13 seconds to send the program and after that the update is started.</source>
        <translation>Det nye program sendes til Laptimeren og det gemmes i hukommelsen. Det er først senere at selve programmet bliver opdateret. Det tager ca. 13 sekunder at sende programmet hvorefter opdateringen starter.</translation>
    </message>
    <message>
        <source>Now the update starts. The green LED is on when the display is updated and the red LED is on when the main box is updated. The whole process is taking 43 seconds and after that, the Virerora turns off.</source>
        <translation>Nu starter opdatingen. Den grønne lampe lyser når displayet opdateres og den røde når main boksen opdateres. Det hele tager 43 sekunder hvorefter Laptimeren slukker.</translation>
    </message>
    <message>
        <source>Remove the USB cable from the Virerora again.</source>
        <translation>Fjern USB kablet fra Laptimeren igen.</translation>
    </message>
    <message>
        <source>When you turn on the Virerora (with MODE) it will show a message in the display. If it is &quot;FLASHED&quot;, the Virerora is updated and ready to use. You can control the versionnumber in Servicemode. Press FINISH to exit the program. Thanks for choosing ZANTRO</source>
        <translation>Når du tænder for Laptimeren (med MODE knappen) vil den skrive en besked i displayet. Hvis det er &quot;FLASHED&quot; er programmet opdateret og klar til brug. Du kan kontrollere versionsnummeret i Servicemode. Tryk på FÆRDIG for at afslutte. God fornøjelse!</translation>
    </message>
    <message>
        <source>Wrong version of Firmware! You need to update the Flash Update program in the Virerora. You can download it from our homepage</source>
        <translation>Forkert version af Firmware! Du bliver nødt til at opdatere Flash Opdate programmet i Laptimeren. Dette er et separat program som hentes på</translation>
    </message>
    <message>
        <source>Wrong Virerora submodel. You need to be sure you are not trying to update a A model with the program for a C model.</source>
        <translation>Forkert Virerora variant. Du skal være sikker på at du ikke prøver at opdatere f.eks. en A model med programmet til en C model!</translation>
    </message>
    <message>
        <source>Wrong Virerora. You need to be sure you are not trying to update a 4410 model with the program for a 5530 model!</source>
        <translation>Forkert Virerora. Du skal være sikker på at du ikke prøver at opdatere f.eks. en 4410 model med programmet til en 5530 model!</translation>
    </message>
    <message>
        <source>The transfer failed after %1 bytes. The Virerora was not told to update. Hold MODE for more than 6 seconds to switch the Virerora off, then start the updater again.</source>
        <translation>Overførslen mislykkedes efter %1 bytes. Laptimeren har ikke fået besked om at opdatere. Hold MODE knappen nede i mere end 6 sekunder for at slukke Laptimeren, og start så opdateringsprogrammet igen.</translation>
    </message>
    <message>
        <source>The program was sent (%1 bytes), but the Virerora may not have received the command to start the update. Wait one minute. If the Virerora is still on then, hold MODE for more than 6 seconds to switch it off, and start the updater again.</source>
        <translation>Programmet blev sendt (%1 bytes), men Laptimeren har måske ikke fået besked om at starte opdateringen. Vent et minut. Er Laptimeren stadig tændt, så hold MODE knappen nede i mere end 6 sekunder for at slukke den, og start så opdateringsprogrammet igen.</translation>
    </message>
    <message>
        <source>This copy of the updater is damaged: the new program inside it is not the one it was made with. Nothing has been sent to your Virerora. Download the updater again and start the new copy.</source>
        <translation>Denne kopi af opdateringsprogrammet er beskadiget: det nye program i den er ikke det, den blev lavet med. Der er ikke sendt noget til Laptimeren. Hent opdateringsprogrammet igen, og start den nye kopi.</translation>
    </message>
    <message>
        <source>The USB cable came out while the update was starting. If the Virerora did not receive all of the new program, it does not update itself and will not show &quot;FLASHED&quot;. When the countdown has ended, switch it on (with MODE) and read its message. If it does not show &quot;FLASHED&quot;, run the updater again.</source>
        <translation>USB kablet blev taget ud, mens opdateringen startede. Hvis Laptimeren ikke modtog hele det nye program, opdaterer den sig ikke og viser ikke &quot;FLASHED&quot;. Når nedtællingen er slut, så tænd den (med MODE) og læs beskeden. Viser den ikke &quot;FLASHED&quot;, så start opdateringsprogrammet igen.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but this user may not open it. Install the updater&apos;s udev rule, then unplug the cable and plug it in again.</source>
        <translation>USB kablet er tilsluttet, men denne bruger må ikke åbne det. Installer programmets udev-regel, og tag så kablet ud og sæt det i igen.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but another program or the serial port driver holds it. Unplug the cable and plug it in again.</source>
        <translation>USB kablet er tilsluttet, men et andet program eller serielporten bruger det. Tag kablet ud og sæt det i igen.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but the Virerora could not be opened. Unplug the cable and plug it in again.</source>
        <translation>USB kablet er tilsluttet, men Virerora kunne ikke åbnes. Tag kablet ud og sæt det i igen.</translation>
    </message>
    <message>
        <source>The USB driver for the cable is not installed on this computer. Install FTDI&apos;s D2XX driver, then start the updater again.</source>
        <translation>USB driveren til kablet er ikke installeret på denne computer. Installér FTDI&apos;s D2XX driver, og start så opdateringsprogrammet igen.</translation>
    </message>
    <message>
        <source>%1 USB serial adapters are plugged in. The updater talks only to the first, which may not be the Virerora: unplug the others, then unplug the Virerora&apos;s cable and plug it in again.</source>
        <translation>%1 USB-serieladaptere er tilsluttet. Opdateringsprogrammet taler kun med den første, som måske ikke er Virerora: tag de andre ud, og tag så Vireroras kabel ud og sæt det i igen.</translation>
    </message>
    <message>
        <source>A report for support was saved as %1</source>
        <translation>En rapport til support er gemt som %1</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Dansk</translation>
    </message>
</context>
</TS>
