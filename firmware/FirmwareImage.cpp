// Header fields of an image and the views of the two images compiled into the updater.
#include "FirmwareImage.h"
#include "DeviceIdentity.h"
#include "DispUnit.h"
#include "MainImage.h"

#include <cassert>

namespace {

std::uint8_t Byte(const FirmwareImage& image, std::size_t offset)
{
    assert(offset < image.bytes.size());
    return image.bytes[offset];
}

// The image header stores its numbers low byte first, unlike the device's identity record.
std::uint16_t LittleEndian16(const FirmwareImage& image, std::size_t offset)
{
    return static_cast<std::uint16_t>(Byte(image, offset) + 256 * Byte(image, offset + 1));
}

} // namespace

std::uint8_t TargetCode(const FirmwareImage& image)
{
    return Byte(image, ImageHeader::TargetCode.offset);
}

std::uint16_t ModelNumber(const FirmwareImage& image)
{
    return LittleEndian16(image, ImageHeader::ModelNumber.offset);
}

std::uint16_t ImageVersion(const FirmwareImage& image)
{
    return LittleEndian16(image, ImageHeader::ImageVersion.offset);
}

std::uint8_t MinFirmwareVersion(const FirmwareImage& image)
{
    return Byte(image, ImageHeader::MinFirmwareVersion.offset);
}

std::uint8_t SubmodelCode(const FirmwareImage& image)
{
    return Byte(image, ImageHeader::SubmodelCode.offset);
}

std::uint8_t EmbeddedFirmwareVersion(const FirmwareImage& image)
{
    return Byte(image, image.embeddedFirmwareOffset);
}

IdentityRequirements RequirementsOf(const FirmwareImage& main)
{
    return {ModelNumber(main), MinFirmwareVersion(main), SubmodelCode(main)};
}

FirmwareImage CarriedMainImage()
{
    return {MainImage, MainSendLength, MainEmbeddedFirmwareOffset};
}

FirmwareImage CarriedDisplayImage()
{
    return {DisplayImage, DisplaySendLength, DisplayEmbeddedFirmwareOffset};
}
