#include "WorkingFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The same folder however it is written: links resolved, and without regard to case where the
// file system ignores it.
bool SameFolder(const QString& a, const QString& b)
{
    const QString left = QFileInfo(a).canonicalFilePath();
    const QString right = QFileInfo(b).canonicalFilePath();
    if (left.isEmpty() || right.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return left.compare(right, Qt::CaseInsensitive) == 0;
#else
    return left == right;
#endif
}

} // namespace

QString WorkingFolder(const QString& current, const QString& programFolder,
                      const QString& temporaryFolder)
{
    if (SameFolder(current, programFolder) && !temporaryFolder.isEmpty())
        return temporaryFolder;
    return current;
}

void MoveToWorkingFolder()
{
    const QString folder =
        WorkingFolder(QDir::currentPath(), QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    if (folder != QDir::currentPath())
        QDir::setCurrent(folder);
}
