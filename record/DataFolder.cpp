#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    // Name order is age order: "_" sorts after ".".
    QString name = stem + QStringLiteral(".txt");
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = stem + QStringLiteral("_%1.txt").arg(n);
    return QDir(folder).filePath(name);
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
