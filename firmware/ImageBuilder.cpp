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
        // One 64-bit word serves eight calls, low byte first. left_ starts at 0, so the first call
        // generates a word.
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

    // Both ends are included: 17 to 20 writes four bytes.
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

// Low byte first.
void Put(std::vector<std::uint8_t>& bytes, HeaderField field, unsigned value)
{
    // For example 4410, which is 0x113A, is stored as 0x3A, then 0x11.
    for (std::size_t i = 0; i < field.size; ++i) {
        bytes[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Guards the unchecked indexing in Build(): with at least 37 bytes to send and a size no smaller,
// the header writes stay inside the vector and sendLength - 1 cannot wrap.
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
    // The offset must lie behind the header, or the version byte would overwrite a header field,
    // and before the end of what is sent.
    if (b.embeddedFirmwareOffset < ImageHeader::Size || b.embeddedFirmwareOffset >= b.sendLength) {
        throw std::invalid_argument("embedded firmware offset " +
                                    std::to_string(b.embeddedFirmwareOffset) +
                                    " is outside the sent payload");
    }
}

} // namespace

ImageBuilder ImageBuilder::MainRelease()
{
    return {.size = MainImageSize,
            .sendLength = MainSendLength,
            .embeddedFirmwareOffset = MainEmbeddedFirmwareOffset,
            .targetCode = ImageHeader::TargetMainAndDisplay,
            .modelNumber = 4410,
            .imageVersion = 151,
            .minFirmwareVersion = 103,
            .submodelCode = 1,
            .embeddedFirmwareVersion = 255,
            .seed = 1};
}

ImageBuilder ImageBuilder::DisplayRelease()
{
    // Model number, lowest firmware version, submodel and embedded version carry over from the
    // main image, so a change there changes both. The separate seed gives this image a different
    // payload.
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
    // Eight bytes of 0xAA, seven of 0x55 and one 0xCC make up the 16-byte preamble.
    std::fill_n(bytes.begin(), 8, std::uint8_t{0xAA});
    std::fill_n(bytes.begin() + 8, 7, std::uint8_t{0x55});
    bytes[15] = 0xCC;

    // The fills below share one byte stream, so their order and lengths decide the result. The two
    // header gaps take ten bytes, and the payload starts with the eleventh. Header values do not
    // touch the stream.
    PayloadGenerator generator(seed);
    Put(bytes, ImageHeader::TargetCode, targetCode);
    generator.Fill(bytes, 17, 20);
    // Bytes 21-24 are zero in every release.
    Put(bytes, ImageHeader::ModelNumber, modelNumber);
    generator.Fill(bytes, 27, 32);
    Put(bytes, ImageHeader::ImageVersion, imageVersion);
    Put(bytes, ImageHeader::MinFirmwareVersion, minFirmwareVersion);
    Put(bytes, ImageHeader::SubmodelCode, submodelCode);
    generator.Fill(bytes, ImageHeader::Size, sendLength - 1);
    // Has to follow the payload fill, which would otherwise overwrite it. Another version
    // therefore changes this one byte only.
    bytes[embeddedFirmwareOffset] = embeddedFirmwareVersion;
    return bytes;
}
