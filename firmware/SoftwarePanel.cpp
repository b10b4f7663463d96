// Fills the New Software panel from the headers of the two images the updater carries.
#include "SoftwarePanel.h"
#include "Version.h"

#include <utility>

namespace {

constexpr const char* NoFirmware = "-----";

} // namespace

SoftwarePanelTexts FillSoftwarePanel(const FirmwareImage& main, const FirmwareImage& display,
                                     std::string target)
{
    SoftwarePanelTexts texts;
    texts.model = std::to_string(ModelNumber(main));
    texts.mainVersion = FormatVersion(ImageVersion(main));
    texts.displayVersion = FormatVersion(ImageVersion(display));

    texts.target = std::move(target);
    if (TargetCode(main) == ImageHeader::TargetMainAndDisplay) {
        texts.target = "Main + Disp";
    }

    const std::uint8_t mainFirmware = EmbeddedFirmwareVersion(main);
    if (ImageCarriesFlashProgram(mainFirmware)) {
        texts.mainFirmware = FormatVersion(mainFirmware);
        texts.target += " + Firmware";
    } else {
        texts.mainFirmware = NoFirmware;
    }

    // The plural is decided on the exact text, so a Target line that did not start as
    // "Main + Disp" collects a second " + Firmware" instead.
    const std::uint8_t displayFirmware = EmbeddedFirmwareVersion(display);
    if (ImageCarriesFlashProgram(displayFirmware)) {
        texts.displayFirmware = FormatVersion(displayFirmware);
        if (texts.target == "Main + Disp + Firmware") {
            texts.target += "s";
        } else {
            texts.target += " + Firmware";
        }
    } else {
        texts.displayFirmware = NoFirmware;
    }
    return texts;
}
