// The New Software panel filled from image headers made with ImageBuilder.
#include "ImageBuilder.h"
#include "SoftwarePanel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One header value changed, as an entry of a list of changes.
template <auto Field, auto Value> void Set(ImageBuilder& builder)
{
    // Field and Value are template arguments, so each instantiation is a plain function with the
    // same signature. That lets changes to different fields share one table of function pointers.
    builder.*Field = Value;
}

// Small images with the released header values; each test changes what it is about.
class FirmwareSoftwarePanel : public ::testing::Test {
protected:
    // Takes the builder by value, so the release settings are adjusted in a copy that is handed
    // back. The three numbers nest: the firmware offset 90 lies below the send length 100, which
    // lies below the size 128.
    static ImageBuilder SmallImage(ImageBuilder builder)
    {
        builder.size = 128;
        builder.sendLength = 100;
        builder.embeddedFirmwareOffset = 90;
        return builder;
    }

    // The tests change these builders, but a change reaches the panel's image bytes only through
    // the next Build().
    ImageBuilder mainBuilder = SmallImage(ImageBuilder::MainRelease());
    ImageBuilder displayBuilder = SmallImage(ImageBuilder::DisplayRelease());
    std::vector<std::uint8_t> mainBytes;
    std::vector<std::uint8_t> displayBytes;

    // Call after the last builder change and before Fill(); until then both byte vectors are empty
    // or hold the previous image. It replaces both vectors whole, so bytes edited by hand are
    // lost.
    void Build()
    {
        mainBytes = mainBuilder.Build();
        displayBytes = displayBuilder.Build();
    }

    // The header bytes come from the last Build(), while send length and firmware offset are read
    // from the builders now. Changing either of those without building again would pair old bytes
    // with new lengths.
    [[nodiscard]] SoftwarePanelTexts Fill(std::string target = {}) const
    {
        const FirmwareImage main{mainBytes, mainBuilder.sendLength,
                                 mainBuilder.embeddedFirmwareOffset};
        const FirmwareImage display{displayBytes, displayBuilder.sendLength,
                                    displayBuilder.embeddedFirmwareOffset};
        return FillSoftwarePanel(main, display, std::move(target));
    }
};

} // namespace

TEST_F(FirmwareSoftwarePanel, TargetAndFirmwareLines)
{
    struct Case {
        std::uint8_t mainTarget;
        std::uint8_t mainFirmware;
        std::uint8_t displayFirmware;
        std::string givenTarget;
        std::string target;
        std::string mainFirmwareText;
        std::string displayFirmwareText;
    };
    // A firmware byte of 100 or 254 reads as hundredths, 1.00 or 2.54, while 0, 99 and 255 give
    // dashes and no suffix. Target 164 replaces the given text, so "was here" disappears. In the
    // last row the main firmware turns "Main + Disp" into "Main + Disp + Firmware", and the
    // display firmware then adds only the "s"; starting from an empty text, the whole suffix comes
    // twice.
    const std::vector<Case> cases = {
        // Main unit and display.
        {164, 255, 255, "", "Main + Disp", "-----", "-----"},
        {164, 99, 99, "", "Main + Disp", "-----", "-----"},
        {164, 0, 0, "", "Main + Disp", "-----", "-----"},
        {164, 100, 255, "", "Main + Disp + Firmware", "1.00", "-----"},
        {164, 99, 254, "", "Main + Disp + Firmware", "-----", "2.54"},
        {164, 254, 100, "", "Main + Disp + Firmwares", "2.54", "1.00"},
        {164, 100, 100, "was here", "Main + Disp + Firmwares", "1.00", "1.00"},
        // Any other target keeps the given text and only collects suffixes.
        {170, 255, 255, "", "", "-----", "-----"},
        {165, 255, 255, "", "", "-----", "-----"},
        {0, 99, 255, "as designed", "as designed", "-----", "-----"},
        {170, 100, 255, "", " + Firmware", "1.00", "-----"},
        {170, 255, 254, "", " + Firmware", "-----", "2.54"},
        {170, 254, 100, "", " + Firmware + Firmware", "2.54", "1.00"},
        // The plural depends on the text alone, not on the target code.
        {170, 100, 100, "Main + Disp", "Main + Disp + Firmwares", "1.00", "1.00"},
    };
    // The builders keep their values from row to row, so each row sets all three header values it
    // depends on.
    for (const Case& c : cases) {
        mainBuilder.targetCode = c.mainTarget;
        mainBuilder.embeddedFirmwareVersion = c.mainFirmware;
        displayBuilder.embeddedFirmwareVersion = c.displayFirmware;
        Build();
        const SoftwarePanelTexts panel = Fill(c.givenTarget);
        SCOPED_TRACE(::testing::Message()
                     << "target " << int(c.mainTarget) << ", main firmware " << int(c.mainFirmware)
                     << ", display firmware " << int(c.displayFirmware) << ", given \""
                     << c.givenTarget << "\"");
        EXPECT_EQ(panel.target, c.target);
        EXPECT_EQ(panel.mainFirmware, c.mainFirmwareText);
        EXPECT_EQ(panel.displayFirmware, c.displayFirmwareText);
    }
}

TEST_F(FirmwareSoftwarePanel, ModelAndVersionsComeFromTheirImages)
{
    // The two models differ, so a panel that took the model from the display image would show 1.
    // 65535 is the largest 16-bit value, 1000 needs two digits before the point, and 7 needs zeros
    // filled in.
    mainBuilder.modelNumber = 65535;
    mainBuilder.imageVersion = 1000;
    displayBuilder.modelNumber = 1;
    displayBuilder.imageVersion = 7;
    Build();
    const SoftwarePanelTexts panel = Fill();
    EXPECT_EQ(panel.model, "65535");
    EXPECT_EQ(panel.mainVersion, "10.00");
    EXPECT_EQ(panel.displayVersion, "0.07");
}

TEST_F(FirmwareSoftwarePanel, DisplayHeaderFieldsBesidesVersionHaveNoEffect)
{
    // The baseline must be taken before the loop, while the display builder still has its release
    // values.
    Build();
    const SoftwarePanelTexts released = Fill();

    // Each change adds to the ones before; after the last, the display image claims to update
    // main unit and display, for another model and submodel.
    const std::vector<std::pair<const char*, void (*)(ImageBuilder&)>> changes = {
        {"target 164", Set<&ImageBuilder::targetCode, 164>},
        {"model 1234", Set<&ImageBuilder::modelNumber, 1234>},
        {"min firmware 0", Set<&ImageBuilder::minFirmwareVersion, 0>},
        {"submodel 9", Set<&ImageBuilder::submodelCode, 9>},
    };
    for (const auto& [what, change] : changes) {
        change(displayBuilder);
        Build();
        const SoftwarePanelTexts odd = Fill();
        SCOPED_TRACE(what);
        EXPECT_EQ(odd.model, released.model);
        EXPECT_EQ(odd.mainVersion, released.mainVersion);
        EXPECT_EQ(odd.displayVersion, released.displayVersion);
        EXPECT_EQ(odd.target, released.target);
        EXPECT_EQ(odd.mainFirmware, released.mainFirmware);
        EXPECT_EQ(odd.displayFirmware, released.displayFirmware);
    }
}

// Raw bytes rather than ImageBuilder, so a builder and reader that agree on the wrong byte
// order cannot pass.
TEST_F(FirmwareSoftwarePanel, HeaderNumbersAreLittleEndian)
{
    struct Case {
        bool inMain;
        std::size_t offset;
        std::uint8_t low;
        std::uint8_t high;
        // A pointer to member lets one table check three different panel texts with the same loop.
        std::string SoftwarePanelTexts::*field;
        std::string text;
    };
    // Each pair of bytes appears in both orders. 0x97 is 151, so in the low byte it gives 1.51,
    // and in the high byte 151 * 256 = 38656 gives 386.56. For the model, 0x113A is 4410 and
    // 0x3A11 is 14865.
    const std::vector<Case> cases = {
        {true, ImageHeader::ImageVersion.offset, 0x97, 0x00, &SoftwarePanelTexts::mainVersion,
         "1.51"},
        {true, ImageHeader::ImageVersion.offset, 0x00, 0x97, &SoftwarePanelTexts::mainVersion,
         "386.56"},
        {false, ImageHeader::ImageVersion.offset, 0x97, 0x00, &SoftwarePanelTexts::displayVersion,
         "1.51"},
        {false, ImageHeader::ImageVersion.offset, 0x00, 0x97, &SoftwarePanelTexts::displayVersion,
         "386.56"},
        {true, ImageHeader::ModelNumber.offset, 0x3A, 0x11, &SoftwarePanelTexts::model, "4410"},
        {true, ImageHeader::ModelNumber.offset, 0x11, 0x3A, &SoftwarePanelTexts::model, "14865"},
    };
    for (const Case& c : cases) {
        // Building anew for each case undoes the bytes the previous case overwrote.
        Build();
        // This must be a reference: Fill() reads the fixture's own vectors, so edits to a copy
        // would never reach the panel.
        std::vector<std::uint8_t>& bytes = c.inMain ? mainBytes : displayBytes;
        bytes[c.offset] = c.low;
        bytes[c.offset + 1] = c.high;
        EXPECT_EQ(Fill().*c.field, c.text)
            << (c.inMain ? "main" : "display") << " offset " << c.offset;
    }
}
