// The images' digests: the build recorded those of the bytes each image's transfer sends, read
// from the committed files; the images compiled in pass the check, a copy with any sent byte
// changed does not, and the image it is in is the one named.
#include "DispUnit.h"
#include "ImageDigest.h"
#include "MainImage.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Embedded {
    const char* name;
    FirmwareImage image;
    const Sha256::Digest& digest;
    std::function<std::string()> digestHex;
    const char* file;
};

std::vector<Embedded> EmbeddedImages()
{
    return {
        {"main", CarriedMainImage(), MainImageDigest, MainImageDigestHex,
         VIRERORA_FIRMWARE_DIR "/main.bin"},
        {"display", CarriedDisplayImage(), DisplayImageDigest, DisplayImageDigestHex,
         VIRERORA_FIRMWARE_DIR "/display.bin"},
    };
}

} // namespace

// What support compares with `head -c SENT FILE | sha256sum`: the file's sent bytes, read now,
// not the array the build made from it.
TEST(ImageDigest, theBuildsDigestsAreThoseOfTheFilesSentBytes)
{
    for (const Embedded& e : EmbeddedImages()) {
        SCOPED_TRACE(e.name);
        const std::vector<std::uint8_t> file = ReadFileBytes(e.file);
        ASSERT_GT(file.size(), e.image.sendLength);
        const auto sent = std::span(file).first(e.image.sendLength);
        EXPECT_EQ(e.digestHex(), HexDigits(Sha256::Of(sent)));
    }
}

TEST(ImageDigest, theImagesCompiledInAreIntact)
{
    const ImageCheck check = CheckImages();
    EXPECT_TRUE(check.mainIntact);
    EXPECT_TRUE(check.displayIntact);
    EXPECT_TRUE(check.Intact());
}

// Each image is checked against its own digest: one changed byte is put down to the image it is
// in, and to no other.
TEST(ImageDigest, aChangedByteMarksTheImageItIsInAndNoOther)
{
    std::vector<std::uint8_t> mainCopy(CarriedMainImage().bytes.begin(),
                                       CarriedMainImage().bytes.end());
    std::vector<std::uint8_t> displayCopy(CarriedDisplayImage().bytes.begin(),
                                          CarriedDisplayImage().bytes.end());
    mainCopy.at(1000) ^= 0xFF;
    displayCopy.at(1000) ^= 0xFF;
    FirmwareImage damagedMain = CarriedMainImage();
    damagedMain.bytes = mainCopy;
    FirmwareImage damagedDisplay = CarriedDisplayImage();
    damagedDisplay.bytes = displayCopy;

    const struct {
        const char* name;
        FirmwareImage main;
        FirmwareImage display;
        bool mainIntact;
        bool displayIntact;
    } cases[] = {
        {"none damaged", CarriedMainImage(), CarriedDisplayImage(), true, true},
        {"the main image damaged", damagedMain, CarriedDisplayImage(), false, true},
        {"the display image damaged", CarriedMainImage(), damagedDisplay, true, false},
        {"both damaged", damagedMain, damagedDisplay, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageCheck check = CheckImages(c.main, c.display);
        EXPECT_EQ(check.mainIntact, c.mainIntact);
        EXPECT_EQ(check.displayIntact, c.displayIntact);
        EXPECT_EQ(check.Intact(), c.mainIntact && c.displayIntact);
    }
}

// One byte changed in a copy of an image: wherever it lies in what is sent, the copy no longer
// matches; past the sent bytes it is never sent, and does not count.
TEST(ImageDigest, anyChangedSentByteIsFoundAndTheUnsentTailIgnored)
{
    for (const Embedded& e : EmbeddedImages()) {
        const std::size_t sent = e.image.sendLength;
        const struct {
            const char* where;
            std::optional<std::size_t> offset; // none: the copy as it is
            bool matches;
        } cases[] = {
            {"unchanged", std::nullopt, true},
            {"first byte", 0, false},
            {"a header field", ImageHeader::ImageVersion.offset, false},
            {"the payload", sent / 2, false},
            {"the last sent byte", sent - 1, false},
            {"the first byte not sent", sent, true},
            {"the last byte of the image", e.image.bytes.size() - 1, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << e.name << ", " << c.where);
            std::vector<std::uint8_t> copy(e.image.bytes.begin(), e.image.bytes.end());
            if (c.offset)
                copy.at(*c.offset) ^= 0x01;
            FirmwareImage changed = e.image;
            changed.bytes = copy;
            EXPECT_EQ(SentBytesMatch(changed, e.digest), c.matches);
        }
    }
}
