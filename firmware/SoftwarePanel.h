// What the "New Software" panel shows about the images the updater carries.
#pragma once

#include "FirmwareImage.h"

#include <string>

struct SoftwarePanelTexts {
    std::string model;           // SW1
    std::string mainVersion;     // SW2
    std::string displayVersion;  // SW5
    std::string target;          // SW3
    std::string mainFirmware;    // SW6
    std::string displayFirmware; // SW7
};

// target is the Target line's text before filling; the line keeps it unless the main image
// updates main unit and display, and firmware suffixes are appended to it.
[[nodiscard]] SoftwarePanelTexts
FillSoftwarePanel(const FirmwareImage& main, const FirmwareImage& display, std::string target = {});
