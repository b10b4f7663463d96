// Version text shared by the New Software panel and the device identity display.
#include "Version.h"

#include <cstdio>

std::string FormatVersion(std::uint16_t version)
{
    // "655.35" is the longest text a 16-bit version can produce.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%2.2d", version / 100, version % 100);
    return text;
}
