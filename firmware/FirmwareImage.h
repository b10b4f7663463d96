// A firmware image as the updater sees it: an opaque block of bytes with a 37-byte header in
// front, of which it reads a few fields, and a prefix of fixed length that it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct FirmwareImage {
    std::span<const std::uint8_t> bytes;
    // Bytes 0 .. sendLength - 1 go to the device.
    std::size_t sendLength = 0;
    // Where the version of the flash-update program the image carries along sits.
    std::size_t embeddedFirmwareOffset = 0;
};

// Header offsets; two-byte numbers are little-endian.
namespace ImageHeader {
inline constexpr std::size_t PreambleOffset = 0;
inline constexpr std::size_t PreambleSize = 16;
inline constexpr std::size_t TargetCodeOffset = 16;
inline constexpr std::size_t ModelNumberOffset = 25;
inline constexpr std::size_t ImageVersionOffset = 33;
inline constexpr std::size_t MinFirmwareVersionOffset = 35;
inline constexpr std::size_t SubmodelCodeOffset = 36;
inline constexpr std::size_t Size = 37;
// TargetCode of a main image that updates the main unit and the display.
inline constexpr std::uint8_t TargetMainAndDisplay = 164;
} // namespace ImageHeader

[[nodiscard]] std::uint8_t TargetCode(const FirmwareImage& image);
[[nodiscard]] std::uint16_t ModelNumber(const FirmwareImage& image);
[[nodiscard]] std::uint16_t ImageVersion(const FirmwareImage& image);
[[nodiscard]] std::uint8_t MinFirmwareVersion(const FirmwareImage& image);
[[nodiscard]] std::uint8_t SubmodelCode(const FirmwareImage& image);
[[nodiscard]] std::uint8_t EmbeddedFirmwareVersion(const FirmwareImage& image);
