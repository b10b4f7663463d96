/*
 * Composes the text block that says which program, Qt, system and USB backend a run used, and
 * formats local times with their UTC offset. A run starts with its own version and start time, and
 * the backend is filled in later. The block is built from the current fields at each call, so its
 * text can differ between two calls of one run.
 */
#include "RunHeader.h"

#include "FirmwareImage.h"
#include "ImageDigest.h"
#include "Version.h"

#include <QStringList>
#include <QSysInfo>
#include <QtGlobal>

#include <cstdlib>

namespace record {

RunHeader RunHeader::ForThisRun()
{
    // In UTC: the local time zone is read only when a header is written, not at every start.
    return {QStringLiteral(VIRERORA_VERSION), {}, QDateTime::currentDateTimeUtc()};
}

QString RunHeader::Text() const
{
    const auto version = [](const FirmwareImage& image) {
        return QString::fromStdString(FormatVersion(ImageVersion(image)));
    };
    QStringList lines;
    // Qt is named twice because qVersion() is the library loaded at run time, while QT_VERSION_STR
    // is fixed when the program is compiled; the two can differ.
    lines << QStringLiteral("Program: virerora-updater %1").arg(programVersion)
          << QStringLiteral("Qt: %1 (built with %2)")
                 .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR))
          << QStringLiteral("Operating system: %1 (%2 %3, %4)")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                      QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture())
          << QStringLiteral("USB backend: %1")
                 .arg(backend.isEmpty() ? QStringLiteral("(not chosen yet)") : backend)
          << QStringLiteral("Started: %1").arg(LocalTimeText(started))
          << QStringLiteral("Images: main %1 (sha256 %2), display %3 (sha256 %4)")
                 .arg(version(CarriedMainImage()), QString::fromStdString(MainImageDigestHex()),
                      version(CarriedDisplayImage()),
                      QString::fromStdString(DisplayImageDigestHex()));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString LocalTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is printed apart, so hours and minutes come from the absolute value: -12600 seconds
    // gives 210 minutes, hence -03:30.
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace record
