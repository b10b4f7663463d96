// Version text: quotient and two-digit remainder of a version held in hundredths.
#include "Version.h"

#include <gtest/gtest.h>

#include <vector>

// Runs FormatVersion over a table from 0 to 65535, the full range of a 16-bit version: 7 must come
// out as 0.07, zero padded, and 10001 as 100.01.
TEST(FirmwareFormatVersion, ShowsHundredthsWithTwoDigits)
{
    struct Case {
        std::uint16_t version;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0.00"},       {7, "0.07"},       {99, "0.99"},      {100, "1.00"},
        {103, "1.03"},     {151, "1.51"},     {255, "2.55"},     {1000, "10.00"},
        {10001, "100.01"}, {38656, "386.56"}, {65535, "655.35"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVersion(c.version), c.text) << "version " << c.version;
    }
}
