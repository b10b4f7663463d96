// Version numbers held in hundredths, as the image header and the device record store them.
#pragma once

#include <cstdint>
#include <string>

// A version held in hundredths as text: 151 -> "1.51", 7 -> "0.07".
[[nodiscard]] std::string FormatVersion(std::uint16_t version);
