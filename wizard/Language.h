// The languages the window can speak. The value is the language button's: it stays a byte, as
// the window's texts are chosen by it.
#pragma once

#include <cstdint>

enum class Language : std::uint8_t {
    Danish = 1,
    English = 2,
    German = 3,
};

// A value outside the three has no texts: whatever would set a text then sets none, and the
// window keeps showing what it showed.
[[nodiscard]] constexpr bool HasTexts(Language language)
{
    return language == Language::Danish || language == Language::English ||
           language == Language::German;
}
