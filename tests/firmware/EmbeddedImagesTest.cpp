// The two images compiled into the updater: that the build embedded the committed files whole,
// with the released header values, and what the panel makes of them.
#include "DispUnit.h"
#include "MainImage.h"
#include "SoftwarePanel.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each row ties the view the updater hands out to the raw array behind it, the committed file and
// the values expected of both. Four tests walk the rows from ReleasedImages() and name the row in
// a failure through SCOPED_TRACE; the last gives both views to FillSoftwarePanel and compares the
// texts.
struct Released {
    const char* name;
    FirmwareImage image;
    std::span<const std::uint8_t> array;
    const char* file;
    std::size_t size;
    std::size_t sendLength;
    std::size_t embeddedFirmwareOffset;
    std::uint8_t targetCode;
    std::uint16_t imageVersion;
};

// The numbers are written out here instead of being taken from the views, so replacing an image
// means changing its row too. The path is joined from adjacent literals, which needs
// VIRERORA_FIRMWARE_DIR to be a string literal.
std::vector<Released> ReleasedImages()
{
    return {
        {"main", CarriedMainImage(), MainImage, VIRERORA_FIRMWARE_DIR "/main.bin", 48001, 47522,
         42656, 164, 151},
        {"display", CarriedDisplayImage(), DisplayImage, VIRERORA_FIRMWARE_DIR "/display.bin",
         25001, 23762, 20144, 170, 213},
    };
}

} // namespace

TEST(FirmwareEmbeddedImages, HoldTheCommittedFilesByteForByte)
{
    for (const Released& r : ReleasedImages()) {
        SCOPED_TRACE(r.name);
        const std::vector<std::uint8_t> file = ReadFileBytes(r.file);
        EXPECT_EQ(r.array.size(), r.size);
        // Both ranges know their size, so a length difference fails here even when one is a prefix
        // of the other.
        EXPECT_TRUE(std::ranges::equal(r.array, file));
    }
}

TEST(FirmwareEmbeddedImages, ViewsCoverTheArraysWithTheirSendLengths)
{
    for (const Released& r : ReleasedImages()) {
        SCOPED_TRACE(r.name);
        // Addresses are compared, not contents: the view must point at the array itself, and a
        // copy with equal bytes would fail.
        EXPECT_EQ(r.image.bytes.data(), r.array.data());
        EXPECT_EQ(r.image.bytes.size(), r.size);
        EXPECT_EQ(r.image.sendLength, r.sendLength);
        EXPECT_EQ(r.image.embeddedFirmwareOffset, r.embeddedFirmwareOffset);
    }
}

TEST(FirmwareEmbeddedImages, CarryTheReleasedHeaderValues)
{
    for (const Released& r : ReleasedImages()) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TargetCode(r.image), r.targetCode);
        EXPECT_EQ(ModelNumber(r.image), 4410);
        EXPECT_EQ(ImageVersion(r.image), r.imageVersion);
        EXPECT_EQ(MinFirmwareVersion(r.image), 103);
        EXPECT_EQ(SubmodelCode(r.image), 1);
        EXPECT_EQ(EmbeddedFirmwareVersion(r.image), 255);
    }
}

TEST(FirmwareEmbeddedImages, HavePreambleZeroBytesAndZeroTail)
{
    const std::vector<std::uint8_t> preamble = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                                0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xCC};
    const auto isZero = [](std::uint8_t b) {
        return b == 0;
    };
    for (const Released& r : ReleasedImages()) {
        SCOPED_TRACE(r.name);
        const auto bytes = r.image.bytes;
        EXPECT_TRUE(std::ranges::equal(bytes.first(ImageHeader::Preamble.size), preamble));
        EXPECT_TRUE(std::ranges::all_of(bytes.subspan(21, 4), isZero));
        // For the main image this is the 479 bytes from 47522 to 48000.
        EXPECT_TRUE(std::ranges::all_of(bytes.subspan(r.sendLength), isZero));
        // The last sent bytes are payload, so the zeros start exactly at the sent length.
        EXPECT_FALSE(std::ranges::all_of(bytes.subspan(r.sendLength - 8, 8), isZero));
    }
}

TEST(FirmwareEmbeddedImages, FillThePanelAsReleased)
{
    // 151 and 213 from the headers become 1.51 and 2.13.
    const SoftwarePanelTexts panel = FillSoftwarePanel(CarriedMainImage(), CarriedDisplayImage());
    EXPECT_EQ(panel.model, "4410");
    EXPECT_EQ(panel.mainVersion, "1.51");
    EXPECT_EQ(panel.displayVersion, "2.13");
    EXPECT_EQ(panel.target, "Main + Disp");
    EXPECT_EQ(panel.mainFirmware, "-----");
    EXPECT_EQ(panel.displayFirmware, "-----");
}
