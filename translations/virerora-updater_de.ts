<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Texts</name>
    <message>
        <source>ZANTRO VIRERORA UPDATER</source>
        <translation>ZANTRO VIRERORA AKTUALISIERUNG</translation>
    </message>
    <message>
        <source>looking...</source>
        <translation>suche...</translation>
    </message>
    <message>
        <source>ZANTRO VIRERORA UPDATER (Virerora found)</source>
        <translation>ZANTRO VIRERORA AKTUALISIERUNG (Virerora gefunden)</translation>
    </message>
    <message>
        <source>found</source>
        <translation>gefunden</translation>
    </message>
    <message>
        <source>It is simple to upgrade your Zantro Virerora. You just need to follow 8 simple steps. It is important you follow the steps in the right order. Start by pressing the Start button.</source>
        <translation>Ihren Zantro Virerora zu aktualisieren ist ganz einfach: Sie folgen nur 8 einfachen Schritten. Halten Sie sich dabei unbedingt an die angegebene Reihenfolge. Klicken Sie zu Beginn auf Start.</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>Explanation</source>
        <translation>Erklärung</translation>
    </message>
    <message>
        <source>New Software</source>
        <translation>Neue Software</translation>
    </message>
    <message>
        <source>Sent:</source>
        <translation>Gesendet:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Step 1: turn Virerora on in Service mode</source>
        <translation>Schritt 1: Virerora im Servicemodus einschalten</translation>
    </message>
    <message>
        <source>Step 2: connect USB cable from PC to Virerora</source>
        <translation>Schritt 2: Virerora per USB mit dem PC verbinden</translation>
    </message>
    <message>
        <source>Step 3: change Virerora to &quot;PC SETUP&quot;</source>
        <translation>Schritt 3: Virerora auf &quot;PC SETUP&quot; stellen</translation>
    </message>
    <message>
        <source>Step 4: press the FUNC button</source>
        <translation>Schritt 4: FUNC-Taste drücken</translation>
    </message>
    <message>
        <source>Step 5: press UPDATE</source>
        <translation>Schritt 5: UPDATE drücken</translation>
    </message>
    <message>
        <source>Step 6: wait for Virerora to turn off (56 seconds)</source>
        <translation>Schritt 6: warten, bis Virerora ausgeht (56 Sek.)</translation>
    </message>
    <message>
        <source>Step 7: disconnect the USB cable again</source>
        <translation>Schritt 7: USB-Kabel wieder abziehen</translation>
    </message>
    <message>
        <source>Step 8: turn Virerora on and verify message</source>
        <translation>Schritt 8: Virerora einschalten, Meldung prüfen</translation>
    </message>
    <message>
        <source>Next step</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>UPDATE</translation>
    </message>
    <message>
        <source>FINISH</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <source>Turn on the Virerora in Service mode. This is done by holding down SETUP when you press the MODE button.</source>
        <translation>Schalten Sie den Virerora im Servicemodus ein. Halten Sie dazu die SETUP-Taste gedrückt, während Sie die MODE-Taste drücken.</translation>
    </message>
    <message>
        <source>Connect the USB cable between the PC and the Virerora. You can do that even when both PC and Virerora are turned on!</source>
        <translation>Verbinden Sie PC und Virerora mit dem USB-Kabel. Das dürfen Sie auch tun, während PC und Virerora eingeschaltet sind!</translation>
    </message>
    <message>
        <source>Press the SETUP button many times until the display shows &quot;PC SETUP&quot;.</source>
        <translation>Drücken Sie die SETUP-Taste so oft, bis im Display &quot;PC SETUP&quot; steht.</translation>
    </message>
    <message>
        <source>Press the FUNC button. The Virerora shows &quot;UPDATING&quot; in the display. Information about the Virerora is then send to the PC program.</source>
        <translation>Drücken Sie die FUNC-Taste. Der Virerora zeigt dann &quot;UPDATING&quot; im Display und sendet Informationen über sich an das PC-Programm.</translation>
    </message>
    <message>
        <source>WARNING... You are now ready to update the program in the Virerora. When you press UPDATE, there is no way back. You can not interrupt or regret during the process! You can press and hold MODE for more than 6 seconds to turn the Virerora off!</source>
        <translation>WARNUNG... Jetzt kann das Programm im Virerora aktualisiert werden. Nach einem Klick auf UPDATE gibt es kein Zurück: Der Vorgang lässt sich weder abbrechen noch rückgängig machen! Halten Sie MODE mindestens 6 Sekunden gedrückt, um den Virerora auszuschalten!</translation>
    </message>
    <message>
        <source>The new program is transmitted to the Virerora where it is stored in memory. The program will be updated later. It takes about 13 seconds to send the program and after that the update is started.</source>
        <translation>Das neue Programm wird zum Virerora übertragen und dort gespeichert. Aktualisiert wird das Programm erst danach. Die Übertragung dauert etwa 13 Sekunden, dann beginnt das Update.</translation>
    </message>
    <message>
        <source>Now the update starts. The green LED is on when the display is updated and the red LED is on when the main box is updated. The whole process is taking 43 seconds and after that, the Virerora turns off.</source>
        <translation>Jetzt beginnt das Update. Die grüne LED leuchtet, während das Display aktualisiert wird, die rote, während die Hauptbox aktualisiert wird. Das Ganze dauert 43 Sekunden, danach schaltet sich der Virerora aus.</translation>
    </message>
    <message>
        <source>Remove the USB cable from the Virerora again.</source>
        <translation>Ziehen Sie das USB-Kabel wieder vom Virerora ab.</translation>
    </message>
    <message>
        <source>When you turn on the Virerora (with MODE) it will show a message in the display. If it is &quot;FLASHED&quot;, the Virerora is updated and ready to use. You can control the versionnumber in Servicemode. Press FINISH to exit the program. Thanks for choosing ZANTRO</source>
        <translation>Schalten Sie den Virerora (mit MODE) ein: Er zeigt eine Meldung im Display. Steht dort &quot;FLASHED&quot;, ist er aktualisiert und einsatzbereit. Die Versionsnummer sehen Sie im Servicemodus. Mit FERTIG beenden Sie das Programm. Danke, dass Sie ZANTRO gewählt haben!</translation>
    </message>
    <message>
        <source>Wrong version of Firmware! You need to update the Flash Update program in the Virerora. You can download it from our homepage</source>
        <translation>Falsche Firmware-Version! Zuerst muss das Flash-Update-Programm im Virerora aktualisiert werden. Sie finden es auf unserer Homepage</translation>
    </message>
    <message>
        <source>Wrong Virerora submodel. You need to be sure you are not trying to update a A model with the program for a C model.</source>
        <translation>Falsche Virerora-Variante. Stellen Sie sicher, dass Sie nicht z. B. ein A-Modell mit dem Programm für ein C-Modell aktualisieren!</translation>
    </message>
    <message>
        <source>Wrong Virerora. You need to be sure you are not trying to update a 4410 model with the program for a 5530 model!</source>
        <translation>Falscher Virerora. Stellen Sie sicher, dass Sie nicht z. B. ein Modell 4410 mit dem Programm für ein Modell 5530 aktualisieren!</translation>
    </message>
    <message>
        <source>The transfer failed after %1 bytes. The Virerora was not told to update. Hold MODE for more than 6 seconds to switch the Virerora off, then start the updater again.</source>
        <translation>Die Übertragung ist nach %1 Bytes fehlgeschlagen. Der Virerora wurde nicht zum Update aufgefordert. Halten Sie MODE länger als 6 Sekunden gedrückt, um den Virerora auszuschalten, und starten Sie dann das Update-Programm erneut.</translation>
    </message>
    <message>
        <source>The program was sent (%1 bytes), but the Virerora may not have received the command to start the update. Wait one minute. If the Virerora is still on then, hold MODE for more than 6 seconds to switch it off, and start the updater again.</source>
        <translation>Das Programm wurde gesendet (%1 Bytes), aber der Virerora hat den Befehl zum Start des Updates vielleicht nicht erhalten. Warten Sie eine Minute. Ist der Virerora dann noch eingeschaltet, halten Sie MODE länger als 6 Sekunden gedrückt, um ihn auszuschalten, und starten Sie das Update-Programm erneut.</translation>
    </message>
    <message>
        <source>This copy of the updater is damaged: the new program inside it is not the one it was made with. Nothing has been sent to your Virerora. Download the updater again and start the new copy.</source>
        <translation>Diese Kopie des Update-Programms ist beschädigt: Das neue Programm darin ist nicht das, mit dem sie erstellt wurde. An den Virerora wurde nichts gesendet. Laden Sie das Update-Programm erneut herunter und starten Sie die neue Kopie.</translation>
    </message>
    <message>
        <source>The USB cable came out while the update was starting. If the Virerora did not receive all of the new program, it does not update itself and will not show &quot;FLASHED&quot;. When the countdown has ended, switch it on (with MODE) and read its message. If it does not show &quot;FLASHED&quot;, run the updater again.</source>
        <translation>Das USB-Kabel wurde abgezogen, während das Update startete. Hat der Virerora das neue Programm nicht vollständig erhalten, aktualisiert er sich nicht und zeigt nicht &quot;FLASHED&quot;. Wenn der Countdown abgelaufen ist, schalten Sie ihn (mit MODE) ein und lesen Sie seine Meldung. Zeigt er nicht &quot;FLASHED&quot;, starten Sie das Update-Programm erneut.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but this user may not open it. Install the updater&apos;s udev rule, then unplug the cable and plug it in again.</source>
        <translation>Das USB-Kabel ist eingesteckt, darf aber nicht geöffnet werden. Installieren Sie die udev-Regel des Programms und stecken Sie das Kabel dann neu ein.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but another program or the serial port driver holds it. Unplug the cable and plug it in again.</source>
        <translation>Das USB-Kabel ist eingesteckt, wird aber von einem anderen Programm oder dem Seriell-Treiber belegt. Stecken Sie das Kabel neu ein.</translation>
    </message>
    <message>
        <source>The USB cable is plugged in, but the Virerora could not be opened. Unplug the cable and plug it in again.</source>
        <translation>Das USB-Kabel ist eingesteckt, aber der Virerora ließ sich nicht öffnen. Stecken Sie das Kabel neu ein.</translation>
    </message>
    <message>
        <source>The USB driver for the cable is not installed on this computer. Install FTDI&apos;s D2XX driver, then start the updater again.</source>
        <translation>Der USB-Treiber für das Kabel ist auf diesem Computer nicht installiert. Installieren Sie den D2XX-Treiber von FTDI, und starten Sie dann das Update-Programm erneut.</translation>
    </message>
    <message>
        <source>%1 USB serial adapters are plugged in. The updater talks only to the first, which may not be the Virerora: unplug the others, then unplug the Virerora&apos;s cable and plug it in again.</source>
        <translation>%1 USB-Seriell-Adapter sind eingesteckt. Das Update-Programm spricht nur mit dem ersten, der vielleicht nicht der Virerora ist: Ziehen Sie die anderen ab, dann stecken Sie das Kabel des Virerora neu ein.</translation>
    </message>
    <message>
        <source>A report for support was saved as %1</source>
        <translation>Ein Bericht für den Support wurde gespeichert als %1</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Deutsch</translation>
    </message>
</context>
</TS>
