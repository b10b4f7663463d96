// A whole text file as the record writes it (UTF-8), or nothing when it cannot be read. For the
// tests of Qt code only.
#pragma once

#include <QFile>
#include <QString>

inline QString ReadTextFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
