/*
 * Keeps the trace, the history and the reports of one run. Trace lines go into the trace memory,
 * which passes them on to a trace file once both a file and the backend are known. An ended
 * exchange or transfer adds a history line and, for three outcomes, a report built from copies of
 * the shared state. That state and the trace memory have separate locks, and neither is taken
 * while the other is held.
 */
#include "RunRecord.h"

#include "DataFolder.h"
#include "SupportReport.h"
#include "UpdateHistory.h"

#include <QDir>
#include <QLoggingCategory>

namespace record {
namespace {

Q_LOGGING_CATEGORY(lcRecord, "virerora.record", QtWarningMsg)

// The run's wizard lines are few (a handful per press); this bounds a run left open for days.
constexpr qsizetype WizardLinesKept = 1000;
constexpr int TraceFilesKept = 20;

// Pads the channel to nine characters so the texts line up: "wizard" gets three spaces. A longer
// name is not cut.
QString Stamped(const QString& channel, const QString& line)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
           channel.leftJustified(9) + line;
}

} // namespace

RunRecord::RunRecord(QString folder, RunHeader header)
    : folder_(std::move(folder))
    , header_(std::move(header))
{
}

// Members are destroyed in reverse order, so traceFile_ goes before memory_, whose follower still
// holds a bare pointer to that file.
RunRecord::~RunRecord()
{
    // The file's writer must not outlive the file.
    memory_.Follow({});
}

void RunRecord::AddTraceLine(const char* channel, const QString& line)
{
    const QString name = QString::fromLatin1(channel);
    // Wizard lines are kept a second time here, so a report can still show them after other
    // channels have pushed them out of the trace memory.
    if (name == QLatin1String("wizard")) {
        const std::lock_guard lock(mutex_);
        wizardLines_.append(Stamped(name, line));
        if (wizardLines_.size() > WizardLinesKept)
            wizardLines_.removeFirst();
    }
    memory_.Add(Stamped(name, line));
}

void RunRecord::SetBackend(const QString& backend)
{
    {
        const std::lock_guard lock(mutex_);
        header_.backend = backend;
        headerComplete_ = true;
    }
    StartTraceFile();
}

QString RunRecord::Header() const
{
    const std::lock_guard lock(mutex_);
    return header_.Text();
}

bool RunRecord::TraceToFile(const QString& path, QString* error)
{
    // The new file is opened before the old one is let go, so a failure leaves a running trace
    // untouched.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
        return false;
    }
    // No line may go to a file that is about to close.
    memory_.Follow({});
    {
        const std::lock_guard lock(mutex_);
        traceFile_ = std::move(file);
    }
    StartTraceFile();
    return true;
}

QString RunRecord::TraceToDataFolder(QString* error)
{
    const QString traces = QDir(folder_).filePath(QString::fromLatin1(TracesFolder));
    const QString path =
        NewStampedFile(traces, QStringLiteral("trace"), QDateTime::currentDateTime(), error);
    if (path.isEmpty() || !TraceToFile(path, error))
        return {};
    // Runs after the new file exists, so that file counts as well: with 21 traces, the first by
    // name is deleted.
    KeepNewest(traces, QStringLiteral("trace"), TraceFilesKept);
    return path;
}

QString RunRecord::TraceFile() const
{
    const std::lock_guard lock(mutex_);
    return traceFile_ ? traceFile_->fileName() : QString();
}

void RunRecord::StartTraceFile()
{
    QFile* file = nullptr;
    QString header;
    {
        const std::lock_guard lock(mutex_);
        // Reached from both SetBackend and TraceToFile; whichever comes second finds both
        // conditions met and starts the file.
        if (!traceFile_ || !headerComplete_)
            return;
        file = traceFile_.get();
        header = header_.Text();
    }
    file->write("Virerora updater support trace\n" + header.toUtf8() + '\n');
    // Each line reaches the disk at once: the trace is for the run that ends badly.
    memory_.Follow([file](const QString& line) {
        file->write(line.toUtf8() + '\n');
        file->flush();
    });
}

QString RunRecord::Record(const UpdateEvent& event)
{
    // An event without a device keeps the identity read earlier, so the report of a later failure
    // can still name it.
    if (event.device) {
        const std::lock_guard lock(mutex_);
        device_ = event.device;
    }
    QString error;
    const QString history = QDir(folder_).filePath(QString::fromLatin1(HistoryFileName));
    // When mkpath fails, AppendToHistory is not called and error stays empty, which is how the
    // note tells the two failures apart.
    if (!QDir().mkpath(folder_) ||
        !AppendToHistory(history,
                         HistoryEntry(event, QDateTime::currentDateTime(), header_.programVersion),
                         &error))
        Note(QStringLiteral("the update history was not written: %1")
                 .arg(error.isEmpty() ? QStringLiteral("cannot make the folder ") + folder_
                                      : error));

    switch (event.outcome) {
    case UpdateOutcome::AnswerUnreadable:
    case UpdateOutcome::Failed:
    case UpdateOutcome::StartNotConfirmed:
        return WriteReport(QStringLiteral("%1 %2").arg(
            event.kind == UpdateEvent::Kind::Transfer ? QStringLiteral("the transfer:")
                                                      : QStringLiteral("the identity exchange:"),
            QString::fromStdString(OutcomeText(event))));
    default: return {};
    }
}

QString RunRecord::WriteReport(const QString& why)
{
    ReportContents contents;
    contents.why = why;
    {
        const std::lock_guard lock(mutex_);
        contents.header = header_.Text();
        contents.device = device_;
        contents.wizardStates = wizardLines_;
    }
    // The trace is copied before the notes below are added, so this report does not mention its
    // own writing.
    contents.trace = memory_.Lines();
    contents.traceDropped = memory_.Dropped();

    const QDateTime now = QDateTime::currentDateTime();
    const QString reports = QDir(folder_).filePath(QString::fromLatin1(ReportsFolder));
    QString error;
    const QString path = NewStampedFile(reports, QStringLiteral("report"), now, &error);
    QFile file(path);
    // flush() pushes buffered text out, so a write that fails late, as on a full disk, is noticed
    // here; the partial file is then removed.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(ComposeReport(contents, now).toUtf8()) < 0 || !file.flush()) {
        Note(QStringLiteral("no support report was written (%1): %2")
                 .arg(why, error.isEmpty() ? file.errorString() : error));
        if (!path.isEmpty())
            file.remove();
        return {};
    }
    file.close();
    KeepNewest(reports, QStringLiteral("report"), ReportsKept);
    Note(QStringLiteral("support report written (%1): %2").arg(why, path));
    const std::lock_guard lock(mutex_);
    lastReport_ = path;
    return path;
}

QString RunRecord::LastReport() const
{
    const std::lock_guard lock(mutex_);
    return lastReport_;
}

void RunRecord::Note(const QString& what)
{
    qCWarning(lcRecord, "%s", qUtf8Printable(what));
    AddTraceLine("record", what);
}

} // namespace record
