// The record of one run of the program: its support trace kept in memory (and written to a
// file when asked), the update history, and a support report whenever something goes wrong.
// Nothing here may stop an update: a folder that cannot be written is noted in the trace, and
// the update goes on.
#pragma once

#include "DeviceIdentity.h"
#include "RunHeader.h"
#include "TraceMemory.h"
#include "UpdateEvent.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace record {

class RunRecord {
public:
    // `folder` holds the history and the reports (DataFolder() for the program).
    explicit RunRecord(QString folder, RunHeader header = RunHeader::ForThisRun());
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    [[nodiscard]] const QString& Folder() const { return folder_; }

    // One line of the support trace, from any thread: `channel` names the part of the program.
    void AddTraceLine(const char* channel, const QString& line);
    [[nodiscard]] const TraceMemory& Memory() const { return memory_; }

    // The start-up has chosen the USB backend. A trace file begins once it is known, so that
    // its header says it.
    void SetBackend(const QString& backend);
    [[nodiscard]] QString Header() const;

    // Writes the support trace to `path` as well: the header, then every line kept and every
    // line to come. False, with `error` set, when it cannot be opened.
    bool TraceToFile(const QString& path, QString* error);
    // The same to a new file in the data folder's traces folder, the newest kept; its path, or
    // empty with `error` set.
    QString TraceToDataFolder(QString* error);
    [[nodiscard]] QString TraceFile() const;

    // An identity exchange or a transfer has ended: a line of the history, and a report when
    // it failed. The report's path, or empty when none was written.
    QString Record(const UpdateEvent& event);
    // Writes a report now; its path, or empty when it could not be written.
    QString WriteReport(const QString& why);
    // The last report written in this run, or empty.
    [[nodiscard]] QString LastReport() const;

private:
    void Note(const QString& what);
    void StartTraceFile();

    const QString folder_;
    TraceMemory memory_;

    mutable std::mutex mutex_;
    RunHeader header_;
    bool headerComplete_ = false;
    std::unique_ptr<QFile> traceFile_;
    QStringList wizardLines_;
    std::optional<DeviceInfoRecord> device_;
    QString lastReport_;
};

} // namespace record
