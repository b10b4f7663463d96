// A support report: what an owner hands to support when something went wrong. Plain text,
// written to the reports folder of the data folder, the newest kept.
#pragma once

#include "DeviceIdentity.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace record {

inline constexpr int ReportsKept = 20;

struct ReportContents {
    QString why;    // what went wrong, in a few words
    QString header; // the run's header
    std::optional<DeviceInfoRecord> device;
    QStringList wizardStates; // every wizard line of the run
    QStringList trace;        // the newest lines of the support trace
    std::size_t traceDropped = 0;
};

[[nodiscard]] QString ComposeReport(const ReportContents& contents, const QDateTime& written);

} // namespace record
