// The main-unit image compiled into the updater (firmware/main.bin, embedded at build time).
#pragma once

#include "FirmwareImage.h"

#include <array>
#include <cstdint>

inline constexpr std::size_t MainImageSize = 48001;
inline constexpr std::size_t MainSendLength = 47522;
inline constexpr std::size_t MainEmbeddedFirmwareOffset = 42656;

extern const std::array<std::uint8_t, MainImageSize> MainImage;
// SHA-256 of the first MainSendLength bytes, the ones sent, taken by the build from the file.
extern const std::array<std::uint8_t, 32> MainImageDigest;
