// The lines that head a support trace file and every support report: which program, on which
// Qt and operating system, over which USB backend, since when.
#pragma once

#include <QDateTime>
#include <QString>

namespace record {

struct RunHeader {
    QString programVersion;
    QString backend; // empty until the start-up has chosen one
    QDateTime started;

    // The program's own version, Qt's, the operating system, no backend yet, started now.
    [[nodiscard]] static RunHeader ForThisRun();
    [[nodiscard]] QString Text() const;
};

// "2026-12-17 20:31:41 +01:00": local time with its offset, as every file of the record says it.
[[nodiscard]] QString LocalTimeText(const QDateTime& time);

} // namespace record
