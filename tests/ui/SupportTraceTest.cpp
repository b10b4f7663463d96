// The support trace: silent by default; with QT_LOGGING_RULES="virerora.*.debug=true" a trace a
// support person can follow, from each part of the program.
#include "FormFixture.h"

#include "Logging.h"
#include "Trace.h"

#include <QLoggingCategory>

namespace {

// Qt's message handler is a plain function and cannot carry a fixture with it, so it finds the
// running test's list through this pointer; null means nobody is collecting.
std::vector<std::pair<QString, QString>>* captured = nullptr;

// Keeps only messages whose category begins with "virerora" and drops the rest without passing
// them on. The category may be null, so it is tested before it is converted.
void Capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (captured && context.category &&
        QString::fromLatin1(context.category).startsWith("virerora"))
        captured->emplace_back(QString::fromLatin1(context.category), message);
}

} // namespace

class SupportTrace : public FormFixture {
protected:
    // The handler goes in after the base's set-up, so messages from building the window are not
    // collected.
    void SetUp() override
    {
        FormFixture::SetUp();
        captured = &lines;
        previous = qInstallMessageHandler(Capture);
    }
    // Handler, filter rules and sink belong to the whole process. Rules left switched on would
    // make the silent test fail if it ran later.
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        captured = nullptr;
        QLoggingCategory::setFilterRules(QString());
        RouteDeviceTrace();
        trace::SetSink(nullptr);
        FormFixture::TearDown();
    }

    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    void completeUpdate()
    {
        upToTransfer();
        press();
        ASSERT_EQ(form->step(), WizardStep::RemoveCable);
    }

    // The category must match exactly, the message only in part. Neither order nor number of
    // matches is checked.
    [[nodiscard]] bool has(const char* category, const QString& part) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == QLatin1String(category) && line.second.contains(part);
        });
    }

    std::vector<std::pair<QString, QString>> lines;
    QtMessageHandler previous = nullptr;
};

TEST_F(SupportTrace, isSilentByDefault)
{
    // Routed here as in the next test, so the silence must come from the filter rules and not from
    // a missing route.
    RouteDeviceTrace();
    completeUpdate();
    EXPECT_TRUE(lines.empty()) << lines.front().second.toStdString();
}

TEST_F(SupportTrace, followsEveryPartOfAnUpdateWhenSwitchedOn)
{
    // The pattern is virerora.* and debug is the message type, so one rule switches on all the
    // categories listed below.
    QLoggingCategory::setFilterRules(QStringLiteral("virerora.*.debug=true"));
    RouteDeviceTrace();
    completeUpdate();
    // The figures belong together: 47522 and 23762 bytes for the two images make the 71284 of the
    // last line.
    const struct {
        const char* category;
        const char* part;
    } expected[] = {
        {"virerora.usb", "FT_Open(index 0) -> status 0"},
        {"virerora.usb", "FT_SetTimeouts(read 3000 ms, write 5000 ms) -> status 0"},
        {"virerora.usb", "FT_Write(32768 bytes) -> status 0, 32768 written"},
        {"virerora.usb", "FT_Read(32768 bytes) -> status 0, 19 read"},
        {"virerora.monitor", "connected; 1 device(s) listed"},
        {"virerora.wizard", "state 4 ran, next 5"},
        {"virerora.wizard", "verdict: compatible"},
        {"virerora.transfer", "frames: lead-in and command 7 written"},
        {"virerora.transfer", "pause: 19"},
        {"virerora.transfer", "image: 47522 of 47522 bytes written"},
        {"virerora.transfer", "image: 23762 of 23762 bytes written"},
        {"virerora.transfer", "transfer complete: 71284 image bytes written"},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(has(e.category, QString::fromLatin1(e.part))) << e.category << ": " << e.part;
}
