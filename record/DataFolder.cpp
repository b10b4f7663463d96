#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace record {

QString DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString NewStampedFile(const QString& folder, const QString& prefix, const QDateTime& when,
                       QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return {};
    }
    const QString stem = prefix + QLatin1Char('-') +
                         when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Name order is age order: "_" sorts after ".", the numbers are padded, and a file of the
    // same second gets a number above every one there, even when older ones have been deleted.
    const QStringList taken = QDir(folder).entryList({stem + QStringLiteral("*.txt")}, QDir::Files);
    if (taken.isEmpty())
        return QDir(folder).filePath(stem + QStringLiteral(".txt"));
    int number = 1;
    const QRegularExpression numbered(QRegularExpression::escape(stem) +
                                      QStringLiteral("_(\\d+)\\.txt"));
    for (const QString& name : taken)
        if (const auto match = numbered.match(name); match.hasMatch())
            number = std::max(number, match.captured(1).toInt());
    return QDir(folder).filePath(
        stem + QStringLiteral("_%1.txt").arg(number + 1, 3, 10, QLatin1Char('0')));
}

void KeepNewest(const QString& folder, const QString& prefix, int keep)
{
    QDir dir(folder);
    const QStringList files =
        dir.entryList({prefix + QStringLiteral("-*.txt")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i + keep < files.size(); ++i)
        dir.remove(files[i]);
}

} // namespace record
