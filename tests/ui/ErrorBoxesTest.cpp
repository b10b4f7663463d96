// Errors that a handler leaves unhandled are shown, and the program carries on.
#include "ErrorBoxes.h"

#include "FormFixture.h"

#include <stdexcept>

class UnhandledErrors : public FormFixture {};

TEST_F(UnhandledErrors, areShownCaptionedWithTheApplicationTitleAndTheProgramCarriesOn)
{
    bool after = false;
    // Guard has to swallow the exception itself: if it escaped, the test body would end here and
    // the second Guard would never run.
    ErrorBoxes::Guard([] { throw std::runtime_error("Disk on fire"); });
    ErrorBoxes::Guard([&] { after = true; });
    // Stops the test on a wrong count, since indexing an empty list below would be undefined.
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_EQ(unhandled[0].caption, "ZANTRO FLASH UPDATER");
    EXPECT_EQ(unhandled[0].text, "Disk on fire");
    EXPECT_TRUE(after);
}

TEST_F(UnhandledErrors, theUsbLayersBoxIsCaptionedError)
{
    std::vector<Box> shown;
    ErrorBoxes::SetDevicePresenter([&](const QString& caption, const QString& text) {
        shown.push_back({caption, text});
    });
    D2XXUnit::ReportErrors = true;
    // Status 4 must come out as its message text, joined to the call's name by a dash.
    D2XXUnit::ReportFTStatus("FT_Write", 4);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].text, "FT_Write - General IO Error...");
}
