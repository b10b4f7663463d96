// Version numbers held in hundredths, as the image header and the device record store them.
#pragma once

#include <cstdint>
#include <string>

// A version held in hundredths as text: 151 -> "1.51", 7 -> "0.07".
[[nodiscard]] std::string FormatVersion(std::uint16_t version);

// The two places a flash-update program version appears disagree on 100 on purpose: an image
// header names the program it carries from 1.00 on, while a device reporting 1.00 or less has
// no usable program and is shown "?". 255 is "none" in both.
[[nodiscard]] constexpr bool ImageCarriesFlashProgram(std::uint8_t version)
{
    return version >= 100 && version != 255;
}
[[nodiscard]] constexpr bool DeviceFlashProgramKnown(std::uint8_t version)
{
    return version >= 101 && version != 255;
}
