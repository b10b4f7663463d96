// The record that runs of the real updater leave against the simulated Virerora: a complete
// update, a refused device and a cable pulled in the main image, each a run of its own over the
// same data folder; then `virerora-updater --history` reads what they left.
#include "SimulatorSession.h"

#include "DataFolder.h"
#include "Logging.h"
#include "RunRecord.h"
#include "Trace.h"

#include "TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class RecordEndToEnd : public SimulatorSession {
protected:
    void TearDown() override
    {
        SimulatorSession::TearDown();
        RouteDeviceTrace();
        trace::SetSink(nullptr);
        run.reset();
    }

    // A run of the program, as main() sets it up, with the data folder the program finds when
    // XDG_DATA_HOME is `dataHome`.
    void startRun(const QStringList& options = {})
    {
        restartSimulator(options);
        form.reset(); // its record must come before it is shown
        run = std::make_unique<record::RunRecord>(folder());
        RouteDeviceTrace(run.get());
        run->SetBackend("simulator at " + socketPath);
        form = std::make_unique<TForm1>();
        ui = TForm1TestAccess::widgets(*form);
        form->UseRecord(run.get());
        form->show();
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QString folder() const { return dataHome.filePath("ZANTRO FLASH UPDATER"); }

    QTemporaryDir dataHome;
    std::unique_ptr<record::RunRecord> run;
};

TEST_F(RecordEndToEnd, aCompleteUpdateARefusalAndAPulledCableLeaveTheirHistoryAndOneReport)
{
    startRun();
    TForm1TestAccess::setFlashWait(*form, std::chrono::milliseconds(300));
    upToIdentity();
    press();
    press(); // UPDATE
    ASSERT_EQ(form->step(), WizardStep::RemoveCable) << ui.Comment->text().toStdString();

    startRun({"--model", "5530"});
    upToIdentity();
    ASSERT_EQ(form->step(), WizardStep::WrongModel);

    startRun({"--fault", "unplug-main"});
    upToIdentity();
    press();
    press(); // UPDATE
    ASSERT_EQ(form->step(), WizardStep::Finish);

    // The pulled cable's run: one report, named in the window.
    const QStringList reports =
        QDir(QDir(folder()).filePath(record::ReportsFolder)).entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1) << "only the failed transfer wrote one";
    const QString report = ReadTextFile(run->LastReport());
    EXPECT_TRUE(ui.Comment->text().endsWith("A report for support was saved as " +
                                            QDir::toNativeSeparators(run->LastReport())))
        << ui.Comment->text().toStdString();
    for (const char* part :
         {"What happened: the transfer: failed after ", "USB backend: simulator at ",
          "model 4410, submodel 1, serial number 1234", "state 5 ran, next 6",
          "transfer stopped: ", "FT_Write("})
        EXPECT_TRUE(report.contains(QString::fromUtf8(part))) << "lacks " << part;

    // What support reads back, without a window.
    const QString history = ReadTextFile(QDir(folder()).filePath(record::HistoryFileName));
    EXPECT_EQ(history.count('\n'), 5) << "an identity exchange and a transfer twice, a refusal";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome.path());
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VIRERORA_UPDATER_PATH), {"--history"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const QStringList table =
        QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 7) << table.join('\n').toStdString();
    const char* const outcomes[] = {"accepted", "complete", "refused: wrong model", "accepted",
                                    "failed after "};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(table[i + 1].contains(QString::fromUtf8(outcomes[i])))
            << table[i + 1].toStdString() << " is not " << outcomes[i];

    // VIRERORA_KEEP_RECORD names a folder that receives the report and the table, for a look
    // by hand.
    if (const QString keep = qEnvironmentVariable("VIRERORA_KEEP_RECORD"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::copy(run->LastReport(), QDir(keep).filePath("report.txt"));
        QFile::copy(QDir(folder()).filePath(record::HistoryFileName),
                    QDir(keep).filePath("history.jsonl"));
        QFile out(QDir(keep).filePath("history.txt"));
        if (out.open(QIODevice::WriteOnly))
            out.write(table.join('\n').toUtf8() + '\n');
    }
}
