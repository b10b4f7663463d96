// What the window shows of the update, as plain values: the window turns them into texts in
// the view's language, colours and widget states, and decides nothing itself.
#pragma once

#include "FtdiDriver.h"
#include "Language.h"
#include "SoftwarePanel.h"

#include <array>
#include <cstdint>
#include <string>

// The explanation box's text. Each names a text of the window's tables.
enum class Explanation : std::uint8_t {
    Designed, // the window's designed text, until the start sequence
    Intro,
    SwitchOnInServiceMode,
    ConnectCable,
    SelectPcSetup,
    PressFunc,
    LastWarning,
    Sending,
    UpdateStarts,
    RemoveCable,
    SwitchOnAndRead,
    FirmwareTooOld, // the device's flash-update program is too old; then the download address
    WrongSubmodel,
    WrongModel,
    TransferFailed,    // with the Sent row's figure
    StartNotConfirmed, // the same; the start command may not have arrived
    ProgramDamaged,    // an image differs from the build's digest: nothing is sent
    // The device went in the flash wait: the library reports the writes a USB chip took, not
    // what the device read, so the start may never have reached it. The countdown runs on.
    CableLostWhileStarting,
};

// The Start/Next button's caption.
enum class Caption : std::uint8_t {
    Designed, // "Start"
    NextStep,
    Update,
    Finish,
};

// Green: the image is newer than the device's part; red: older, or the reason for a refusal.
enum class Tint : std::uint8_t { Plain, Green, Red };

// One line of the device panel: the value and its caption share the tint.
struct DeviceLine {
    std::string value;
    Tint tint = Tint::Plain;
};

// The "Virerora" panel (the design's GroupBox3). Lap1 is the link status word, the rest come
// from the identity record; the captions Lap11..Lap15 appear with the first record.
struct DevicePanel {
    bool recordShown = false;
    bool statusSaysFound = false; // Lap1
    DeviceLine model;             // Lap2, caption Lap11
    DeviceLine serialNumber;      // Lap3, caption Lap12
    DeviceLine mainVersion;       // Lap4, caption Lap13
    DeviceLine displayVersion;    // Lap5, caption Lap14
    DeviceLine flashProgram;      // Lap6, caption Lap15: the device's flash-update program
};

// The bar between the panels and the button: image bytes during the transfer, then the seconds
// left while the device flashes itself.
struct ProgressView {
    enum class Mode : std::uint8_t { Hidden, Bytes, Countdown };
    Mode mode = Mode::Hidden;
    int value = 0;
    int maximum = 0;
};

struct WizardView {
    // The language of the window's texts: the last one chosen that has texts.
    Language language{};
    bool titleSaysFound = false;
    // Step1..Step8: the line lit is the step in hand.
    std::array<bool, 8> stepLit{};
    Explanation explanation = Explanation::Designed;
    // A failed transfer's figure, the one the "Sent:" row shows (SentBytesShown).
    std::uint32_t explanationBytes = 0;
    // A caption keeps the language it was set in until the next one is set.
    Caption caption = Caption::Designed;
    Language captionLanguage{};
    bool buttonEnabled = false;
    ProgressView progress;
    DevicePanel device;
    // The "New Software" panel: SW1..SW3, SW5..SW7 from the images, SW4 the bytes sent.
    SoftwarePanelTexts software;
    std::string sent;
    // Why a cable that is plugged in cannot be opened; None hides the hint.
    ftdi::OpenProblem usbProblem = ftdi::OpenProblem::None;
    // The USB-serial adapters counted at the connect, when more than one: the updater opens the
    // first, which may be another. 0 shows no such hint. Set only while connected, so never
    // beside an open problem, which arises only while searching.
    std::uint32_t adaptersListed = 0;
};
