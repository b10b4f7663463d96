// A firmware image as the updater sees it: an opaque block of bytes with a 37-byte header in
// front, of which it reads a few fields, and a prefix of fixed length that it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// DeviceIdentity.h; make-image reads headers without the device layer.
struct IdentityRequirements;

struct FirmwareImage {
    std::span<const std::uint8_t> bytes;
    // Bytes 0 .. sendLength - 1 go to the device.
    std::size_t sendLength = 0;
    // Where the version of the flash-update program the image carries along sits.
    std::size_t embeddedFirmwareOffset = 0;
};

// Where a header field starts and how many bytes it spans; two-byte numbers are little-endian.
struct HeaderField {
    std::size_t offset;
    std::size_t size;
};

namespace ImageHeader {
inline constexpr HeaderField Preamble{0, 16};
inline constexpr HeaderField TargetCode{16, 1};
inline constexpr HeaderField ModelNumber{25, 2};
inline constexpr HeaderField ImageVersion{33, 2};
// The lowest version of the device's flash-update program this image may go to.
inline constexpr HeaderField MinFirmwareVersion{35, 1};
inline constexpr HeaderField SubmodelCode{36, 1};
inline constexpr std::size_t Size = 37;
// TargetCode of a main image that updates the main unit and the display.
inline constexpr std::uint8_t TargetMainAndDisplay = 164;
} // namespace ImageHeader

[[nodiscard]] std::uint8_t TargetCode(const FirmwareImage& image);
[[nodiscard]] std::uint16_t ModelNumber(const FirmwareImage& image);
[[nodiscard]] std::uint16_t ImageVersion(const FirmwareImage& image);
[[nodiscard]] std::uint8_t MinFirmwareVersion(const FirmwareImage& image);
[[nodiscard]] std::uint8_t SubmodelCode(const FirmwareImage& image);
// The version of the flash-update program the image carries along, not the image's own.
[[nodiscard]] std::uint8_t EmbeddedFirmwareVersion(const FirmwareImage& image);

// What the main image requires of the device: its model, the lowest version of the device's
// flash-update program (MinFirmwareVersion) and its submodel, for JudgeDeviceIdentity.
[[nodiscard]] IdentityRequirements RequirementsOf(const FirmwareImage& main);

// The two images compiled into the updater (MainImage.h, DispUnit.h).
[[nodiscard]] FirmwareImage CarriedMainImage();
[[nodiscard]] FirmwareImage CarriedDisplayImage();
