// Every text of the window that depends on the language, through Qt's translation system with
// English as the source: Danish, English and German; any other value has no texts, and the
// window then sets none.
#pragma once

#include "Language.h"

#include <QString>

class QTranslator;

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Texts {

struct Connection {
    const char* title;  // the window title
    const char* status; // the word beside "Virerora:"
};

// One language's texts.
struct Table {
    Connection searching;
    Connection connected;
    const char* intro;
    const char* orderBox;
    const char* explanationBox;
    const char* softwareBox;
    const char* sentCaption;
    const char* serialCaption;
    std::array<const char*, 8> steps;

    // Captions of the Start/Next button.
    const char* nextStep;
    const char* update;
    const char* finish;

    // The explanation for each state of the update.
    const char* switchOnInServiceMode; // 1
    const char* connectCable;          // 2
    const char* selectPcSetup;         // 3
    const char* pressFunc;             // 4
    const char* lastWarning;           // 5
    const char* sending;               // 6, while the images go out
    const char* updateStarts;          // 6, once they are out
    const char* removeCable;           // 7
    const char* switchOnAndRead;       // 8
    const char* firmwareTooOld;        // followed by a blank and the download address
    const char* wrongSubmodel;
    const char* wrongModel;
    // %1: the image bytes that went out before the transfer stopped.
    const char* transferFailed;
    // %1: the image bytes; both images went out, the start command may not have.
    const char* startNotConfirmed;
    // The images the updater carries fail their check: nothing is sent, only FINISH is left.
    const char* programDamaged;
    // The device went during the flash wait after a transfer reported whole: it may not have
    // read all of it, so the owner looks for "FLASHED" once the countdown is over.
    const char* cableLostWhileStarting;

    // Why a cable that is plugged in cannot be opened, and what fixes it.
    const char* usbNoPermission;
    const char* usbBusy;
    const char* usbFailed;
    // No way to the bridge at all (Windows without FTDI's driver); shown with or without a cable.
    const char* usbNoDriver;
    // %1: the USB-serial adapters plugged in, more than one; the updater opens only the first.
    const char* severalAdapters;
    // %1: the file of the support report written for what just went wrong.
    const char* reportSaved;

    // The flag button's name, in its own language (the same in every table).
    const char* languageName;
};

// Where the device's flash-update program is downloaded from; a build setting.
[[nodiscard]] QString FirmwareDownloadAddress();

// nullptr for a language without texts. English is the source language; the others come from
// the translations compiled into the program.
[[nodiscard]] const Table* For(::Language language);
// The translator of a language, for installing it; nullptr for English and unknown languages.
[[nodiscard]] QTranslator* Translator(::Language language);
// Source texts that a language's translation lacks or has not finished.
[[nodiscard]] std::vector<std::string> MissingTranslations(::Language language);

// UTF-8 source text to QString.
[[nodiscard]] inline QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace Texts

// The title and status word for the device found or not; nullptr without texts.
[[nodiscard]] const Texts::Connection* ConnectionTexts(Language language, bool connected);
// The introduction shown in the explanation box; nullptr without texts.
[[nodiscard]] const char* IntroText(Language language);
