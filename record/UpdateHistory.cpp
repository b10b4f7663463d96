#include "UpdateHistory.h"

#include "FirmwareImage.h"
#include "RunHeader.h"
#include "Version.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>

namespace record {
namespace {

QString Version(std::uint16_t hundredths)
{
    return QString::fromStdString(FormatVersion(hundredths));
}

QString FlashProgramVersion(std::uint8_t version)
{
    return DeviceFlashProgramKnown(version) ? Version(version) : QStringLiteral("?");
}

} // namespace

QJsonObject HistoryEntry(const UpdateEvent& event, const QDateTime& when,
                         const QString& programVersion)
{
    QJsonObject entry{
        {QStringLiteral("time"), when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("program"), programVersion},
        {QStringLiteral("event"), event.kind == UpdateEvent::Kind::Transfer
                                      ? QStringLiteral("transfer")
                                      : QStringLiteral("identity")},
        {QStringLiteral("images"),
         QJsonObject{{QStringLiteral("main"), Version(ImageVersion(MainFirmware()))},
                     {QStringLiteral("display"), Version(ImageVersion(DisplayFirmware()))}}},
        {QStringLiteral("outcome"), QString::fromStdString(OutcomeText(event))},
    };
    if (event.device) {
        const DeviceInfoRecord& device = *event.device;
        entry.insert(
            QStringLiteral("device"),
            QJsonObject{
                {QStringLiteral("model"), device.Model},
                {QStringLiteral("submodel"), device.Submodel},
                {QStringLiteral("serial"), device.SerialNumber},
                {QStringLiteral("main"), Version(device.MainVersion)},
                {QStringLiteral("display"), Version(device.DisplayVersion)},
                {QStringLiteral("flashProgram"), FlashProgramVersion(device.FirmwareVersion)},
            });
    }
    if (event.verdict)
        entry.insert(QStringLiteral("verdict"), QString::fromLatin1(VerdictName(*event.verdict)));
    if (event.kind == UpdateEvent::Kind::Transfer) {
        entry.insert(QStringLiteral("bytes"), static_cast<qint64>(event.bytes));
        entry.insert(QStringLiteral("durationMs"), static_cast<qint64>(event.duration.count()));
    }
    return entry;
}

bool AppendToHistory(const QString& file, const QJsonObject& entry, QString* error, int keep)
{
    QByteArrayList lines;
    QFile old(file);
    if (old.open(QIODevice::ReadOnly))
        lines = old.readAll().split('\n');
    old.close();
    lines.removeAll(QByteArray());
    lines.append(QJsonDocument(entry).toJson(QJsonDocument::Compact));
    if (lines.size() > keep)
        lines.erase(lines.begin(), lines.end() - keep);

    // Whole or not at all: a full disk must not cut the history short.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join('\n') + '\n') < 0 ||
        !out.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

QString HistoryTable(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("No update recorded yet (%1).\n").arg(file);

    const std::array<QString, 7> heading{QStringLiteral("Time"),   QStringLiteral("Event"),
                                         QStringLiteral("Device"), QStringLiteral("Device has"),
                                         QStringLiteral("Images"), QStringLiteral("Outcome"),
                                         QStringLiteral("Took")};
    std::vector<std::array<QString, 7>> rows{heading};
    int number = 0;
    for (const QByteArray& line : in.readAll().split('\n')) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            rows.push_back({QStringLiteral("(line %1 is not an entry)").arg(number)});
            continue;
        }
        const QJsonObject entry = document.object();
        const QJsonObject device = entry.value(QStringLiteral("device")).toObject();
        const QJsonObject images = entry.value(QStringLiteral("images")).toObject();
        const auto text = [](const QJsonObject& object, const char* key) {
            const QJsonValue value = object.value(QLatin1String(key));
            return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
        };
        const QDateTime time =
            QDateTime::fromString(entry.value(QStringLiteral("time")).toString(), Qt::ISODate);
        std::array<QString, 7> row{
            time.isValid() ? LocalTimeText(time) : text(entry, "time"),
            text(entry, "event"),
            device.isEmpty()
                ? QStringLiteral("-")
                : QStringLiteral("%1 #%2").arg(text(device, "model"), text(device, "serial")),
            device.isEmpty() ? QStringLiteral("-")
                             : QStringLiteral("%1/%2/%3")
                                   .arg(text(device, "main"), text(device, "display"),
                                        text(device, "flashProgram")),
            QStringLiteral("%1/%2").arg(text(images, "main"), text(images, "display")),
            text(entry, "outcome"),
            entry.contains(QStringLiteral("durationMs"))
                ? QStringLiteral("%1 s").arg(
                      entry.value(QStringLiteral("durationMs")).toDouble() / 1000.0, 0, 'f', 1)
                : QString(),
        };
        rows.push_back(row);
    }

    std::array<qsizetype, 7> width{};
    for (const auto& row : rows)
        if (!row[1].isEmpty() || row[0] == heading[0])
            for (std::size_t i = 0; i < row.size(); ++i)
                width[i] = std::max(width[i], row[i].size());
    QString table;
    for (const auto& row : rows) {
        QString line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += row[i].leftJustified(i + 1 < row.size() ? width[i] + 2 : 0);
        table += line.trimmed() + QLatin1Char('\n');
    }
    table += QStringLiteral("(device: model #serial number; device has: main/display/flash-update "
                            "program versions; images: main/display versions)\n");
    return table;
}

} // namespace record
