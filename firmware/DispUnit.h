// The display-unit image compiled into the updater (firmware/display.bin, embedded at build
// time).
#pragma once

#include "FirmwareImage.h"

#include <array>
#include <cstdint>

inline constexpr std::size_t DisplayImageSize = 25001;
inline constexpr std::size_t DisplaySendLength = 23762;
inline constexpr std::size_t DisplayEmbeddedFirmwareOffset = 20144;

extern const std::array<std::uint8_t, DisplayImageSize> DisplayImage;
// SHA-256 of the first DisplaySendLength bytes, the ones sent, taken by the build from the file.
extern const std::array<std::uint8_t, 32> DisplayImageDigest;
