// Synthetic firmware images for the build and for tests.
#include "ImageBuilder.h"
#include "DispUnit.h"
#include "FirmwareImage.h"
#include "MainImage.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// SplitMix64, spelled out rather than taken from <random> so the bytes cannot change with the
// standard library.
class PayloadGenerator {
public:
    explicit PayloadGenerator(std::uint64_t seed)
        : state_(seed)
    {
    }

    std::uint8_t Next()
    {
        if (left_ == 0) {
            state_ += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = state_;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word_ = z ^ (z >> 31);
            left_ = 8;
        }
        const auto byte = static_cast<std::uint8_t>(word_);
        word_ >>= 8;
        --left_;
        return byte;
    }

    void Fill(std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t last)
    {
        for (std::size_t i = first; i <= last; ++i) {
            bytes[i] = Next();
        }
    }

private:
    std::uint64_t state_;
    std::uint64_t word_ = 0;
    int left_ = 0;
};

void PutLittleEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void CheckLayout(const ImageBuilder& b)
{
    if (b.sendLength < ImageHeader::Size) {
        throw std::invalid_argument("send length " + std::to_string(b.sendLength) +
                                    " is shorter than the " + std::to_string(ImageHeader::Size) +
                                    "-byte header");
    }
    if (b.size < b.sendLength) {
        throw std::invalid_argument("send length " + std::to_string(b.sendLength) +
                                    " exceeds the image size " + std::to_string(b.size));
    }
    if (b.embeddedFirmwareOffset < ImageHeader::Size || b.embeddedFirmwareOffset >= b.sendLength) {
        throw std::invalid_argument("embedded firmware offset " +
                                    std::to_string(b.embeddedFirmwareOffset) +
                                    " is outside the sent payload");
    }
}

} // namespace

ImageBuilder ImageBuilder::MainRelease()
{
    ImageBuilder b;
    b.size = MainImageSize;
    b.sendLength = MainSendLength;
    b.embeddedFirmwareOffset = MainEmbeddedFirmwareOffset;
    b.targetCode = ImageHeader::TargetMainAndDisplay;
    b.modelNumber = 4410;
    b.imageVersion = 151;
    b.minFirmwareVersion = 103;
    b.submodelCode = 1;
    b.embeddedFirmwareVersion = 255;
    b.seed = 1;
    return b;
}

ImageBuilder ImageBuilder::DisplayRelease()
{
    ImageBuilder b = MainRelease();
    b.size = DisplayImageSize;
    b.sendLength = DisplaySendLength;
    b.embeddedFirmwareOffset = DisplayEmbeddedFirmwareOffset;
    b.targetCode = 170;
    b.imageVersion = 213;
    b.seed = 2;
    return b;
}

std::vector<std::uint8_t> ImageBuilder::Build() const
{
    CheckLayout(*this);

    // Everything from the sent length on stays zero.
    std::vector<std::uint8_t> bytes(size, 0);
    std::fill_n(bytes.begin(), 8, std::uint8_t{0xAA});
    std::fill_n(bytes.begin() + 8, 7, std::uint8_t{0x55});
    bytes[15] = 0xCC;

    PayloadGenerator generator(seed);
    bytes[ImageHeader::TargetCodeOffset] = targetCode;
    generator.Fill(bytes, 17, 20);
    // Bytes 21-24 are zero in every release.
    PutLittleEndian16(bytes, ImageHeader::ModelNumberOffset, modelNumber);
    generator.Fill(bytes, 27, 32);
    PutLittleEndian16(bytes, ImageHeader::ImageVersionOffset, imageVersion);
    bytes[ImageHeader::MinFirmwareVersionOffset] = minFirmwareVersion;
    bytes[ImageHeader::SubmodelCodeOffset] = submodelCode;
    generator.Fill(bytes, ImageHeader::Size, sendLength - 1);
    bytes[embeddedFirmwareOffset] = embeddedFirmwareVersion;
    return bytes;
}
