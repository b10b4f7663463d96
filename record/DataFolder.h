// Where the record of the program's runs lives: the user's own data folder, with the update
// history, the support reports and the support traces started from the desktop's menu.
#pragma once

#include <QDateTime>
#include <QString>

namespace record {

// QStandardPaths' AppLocalDataLocation, e.g. ~/.local/share/ZANTRO FLASH UPDATER on Linux and
// %LOCALAPPDATA%\ZANTRO FLASH UPDATER on Windows.
[[nodiscard]] QString DataFolder();

inline constexpr const char* HistoryFileName = "history.jsonl";
inline constexpr const char* ReportsFolder = "reports";
inline constexpr const char* TracesFolder = "traces";

// A new file's path in `folder` (made if missing), named "<prefix>-<date>-<time>.txt"; a second
// one within the same second gets "_002", and so on. Empty, with `error` set, when the folder
// cannot be made.
[[nodiscard]] QString NewStampedFile(const QString& folder, const QString& prefix,
                                     const QDateTime& when, QString* error);

// Deletes all but the newest `keep` of the stamped files with this prefix in `folder`.
void KeepNewest(const QString& folder, const QString& prefix, int keep);

} // namespace record
