// When something goes wrong, the run's record writes a support report, and the window says
// where it is: in the failed transfer's text, or below the buttons, until the owner goes on.
#include "FormFixture.h"

#include "DataFolder.h"
#include "Logging.h"
#include "RunRecord.h"
#include "Trace.h"

#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Call = FakeFtdiDriver::Call;

// Gives the form a run record that writes into a temporary folder, so the tests can compare the
// files on disk with what the window says. The googletest fixture is made anew for each test, so
// each one starts with an empty folder.
class SupportReports : public FormFixture {
protected:
    // The base comes first because it makes the form. Device trace and form then both get the same
    // record, by plain pointer; the fixture keeps the ownership.
    void SetUp() override
    {
        FormFixture::SetUp();
        run = std::make_unique<record::RunRecord>(dir.path());
        RouteDeviceTrace(run.get());
        form->UseRecord(run.get());
    }
    // The record goes only after its users: the form is destroyed and the trace routed elsewhere
    // before run.reset(). The presenter is cleared because a test's lambda refers to that test's
    // local variables.
    void TearDown() override
    {
        form.reset();
        RouteDeviceTrace();
        trace::SetSink(nullptr);
        run.reset();
        ErrorBoxes::SetDevicePresenter({});
        FormFixture::TearDown();
    }

    // Sorted file names without their path. If the folder does not exist the list is empty, so "no
    // report yet" needs no special case.
    [[nodiscard]] QStringList reports() const
    {
        return QDir(dir.filePath(record::ReportsFolder)).entryList(QDir::Files, QDir::Name);
    }
    // The window shows paths with the platform's own separators, so the expected text is converted
    // in the same way.
    [[nodiscard]] QString named() const { return QDir::toNativeSeparators(run->LastReport()); }

    QTemporaryDir dir;
    std::unique_ptr<record::RunRecord> run;
};

TEST_F(SupportReports, aFailedTransferNamesItsReportInItsTextInEveryLanguage)
{
    upToTransfer();
    // The failing write reports 0 bytes, so the count stays at the 32768 of the first piece.
    fake->failCall(Call::Write, 4, {ftdi::IoError, 0}); // the main image's second piece
    press();
    ASSERT_EQ(form->step(), WizardStep::Finish);

    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(ReadTextFile(run->LastReport()).contains("the transfer: failed after 32768 bytes"));
    // The report counts the bytes written; the window quotes its Sent row's figure.
    EXPECT_TRUE(ui.Comment->text().startsWith("The transfer failed after 32764 bytes"))
        << ui.Comment->text().toStdString();
    EXPECT_TRUE(ui.Comment->text().endsWith("\nA report for support was saved as " + named()))
        << ui.Comment->text().toStdString();
    EXPECT_FALSE(ui.UsbHint->isVisible()) << "named once, in the text";
    // Changing the language must translate the failure text already shown and keep the same
    // report's path in it.
    ui.DKBtn->click();
    EXPECT_TRUE(ui.Comment->text().endsWith("En rapport til support er gemt som " + named()))
        << ui.Comment->text().toStdString();
    const QString history = ReadTextFile(dir.filePath(record::HistoryFileName));
    // Counting line feeds counts finished lines. The outcome carries the report's 32768, not the
    // 32764 shown in the window.
    EXPECT_EQ(history.count('\n'), 2) << history.toStdString();
    EXPECT_TRUE(history.contains(R"("outcome":"failed after 32768 bytes")"));
}

// The owner may end the program from the box: the report is on disk before it is shown.
TEST_F(SupportReports, aUsbErrorBoxIsReportedBeforeItIsShownAndNamedUntilTheNextPress)
{
    start();
    QStringList onDiskWhenShown;
    // Stands in for the box and lists the folder at the moment of showing; a report written
    // afterwards would leave this list empty.
    ErrorBoxes::SetDevicePresenter(
        [&](const QString&, const QString&) { onDiskWhenShown = reports(); });
    // Set after start(), which leaves reporting off, and switched off again below because the flag
    // is static and outlives this test.
    D2XXUnit::ReportErrors = true;
    D2XXUnit::ReportFTStatus("FT_Write", ftdi::IoError);
    D2XXUnit::ReportErrors = false;

    ASSERT_EQ(onDiskWhenShown.size(), 1);
    EXPECT_TRUE(ReadTextFile(run->LastReport())
                    .contains(R"(USB error box "FT_Write - General IO Error...")"));
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_EQ(ui.UsbHint->text(), "A report for support was saved as " + named());

    press();
    EXPECT_FALSE(ui.UsbHint->isVisible()) << "the owner has gone on";
}

TEST_F(SupportReports, anUnreadableAnswerIsReportedAndNamedBelowTheButtons)
{
    upToPcSetup();
    // Runs after each driver call and answers only once the request is written. The length is
    // tested before bytes[2], so shorter writes are never indexed; the 30 equal bytes are the
    // answer that cannot be read.
    fake->afterCall = [this](const FakeFtdiDriver::Record& r) {
        if (r.call == Call::Write && r.bytes.size() == 8 && r.bytes[2] == 9)
            fake->deliver(Bytes(30, 0x11));
    };
    press();
    ASSERT_EQ(unhandled.size(), 1u) << "the press ends with its error box";
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(
        ReadTextFile(run->LastReport()).contains("the identity exchange: answer unreadable"));
    EXPECT_EQ(ui.UsbHint->text(), "A report for support was saved as " + named());
    EXPECT_TRUE(ui.UsbHint->isVisible());
}

// Once per problem, not once a second while it lasts.
TEST_F(SupportReports, aCableThatCannotBeOpenedGetsOneReportNamedBesideItsHint)
{
    start();
    fake->plug();
    fake->refuseOpen(ftdi::DeviceNotOpened, ftdi::OpenProblem::Busy, "held by another program");
    // The form stays unconnected, so each of the three ticks meets the same refusal; still only
    // one report may exist.
    form->Timer1Timer();
    form->Timer1Timer();
    form->Timer1Timer();

    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(ReadTextFile(run->LastReport()).contains("held by another program"))
        << "the trace's detail is in the report";
    EXPECT_TRUE(ui.UsbHint->text().startsWith("The USB cable is plugged in, but another program"));
    // Only the start and the end are compared: the hint comes first, the report's sentence on a
    // line of its own after it.
    EXPECT_TRUE(ui.UsbHint->text().endsWith("\nA report for support was saved as " + named()))
        << ui.UsbHint->text().toStdString();
}
