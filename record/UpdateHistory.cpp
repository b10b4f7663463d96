#include "UpdateHistory.h"

#include "FirmwareImage.h"
#include "RunHeader.h"
#include "Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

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

using Row = std::array<QString, 7>;

// What an entry's fields must be for its row to say anything: an entry has a time, an event
// and an outcome; the other fields may be missing, but not of another type.
struct Field {
    const char* key;
    QJsonValue::Type type;
    bool required = false;
};

constexpr Field EntryFields[] = {
    {"time", QJsonValue::String, true},    {"event", QJsonValue::String, true},
    {"outcome", QJsonValue::String, true}, {"program", QJsonValue::String},
    {"verdict", QJsonValue::String},       {"images", QJsonValue::Object},
    {"device", QJsonValue::Object},        {"bytes", QJsonValue::Double},
    {"durationMs", QJsonValue::Double},
};
constexpr Field ImagesFields[] = {{"main", QJsonValue::String}, {"display", QJsonValue::String}};
constexpr Field DeviceFields[] = {
    {"model", QJsonValue::Double},   {"submodel", QJsonValue::Double},
    {"serial", QJsonValue::Double},  {"main", QJsonValue::String},
    {"display", QJsonValue::String}, {"flashProgram", QJsonValue::String},
};

bool FieldsFit(const QJsonObject& object, std::span<const Field> fields)
{
    return std::all_of(fields.begin(), fields.end(), [&object](const Field& field) {
        const QJsonValue value = object.value(QLatin1String(field.key));
        return value.isUndefined() ? !field.required : value.type() == field.type;
    });
}

QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// The entry's row, or nothing when the line is no entry.
std::optional<Row> EntryRow(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject entry = document.object();
    const QJsonObject device = entry.value(QStringLiteral("device")).toObject();
    const QJsonObject images = entry.value(QStringLiteral("images")).toObject();
    if (!FieldsFit(entry, EntryFields) || !FieldsFit(device, DeviceFields) ||
        !FieldsFit(images, ImagesFields))
        return std::nullopt;

    const QDateTime time =
        QDateTime::fromString(entry.value(QStringLiteral("time")).toString(), Qt::ISODate);
    const bool hasDevice = entry.contains(QStringLiteral("device"));
    return Row{
        time.isValid() ? LocalTimeText(time) : Text(entry, "time"),
        Text(entry, "event"),
        hasDevice ? QStringLiteral("%1 #%2").arg(Text(device, "model"), Text(device, "serial"))
                  : QStringLiteral("-"),
        hasDevice
            ? QStringLiteral("%1/%2/%3")
                  .arg(Text(device, "main"), Text(device, "display"), Text(device, "flashProgram"))
            : QStringLiteral("-"),
        entry.contains(QStringLiteral("images"))
            ? QStringLiteral("%1/%2").arg(Text(images, "main"), Text(images, "display"))
            : QStringLiteral("-"),
        Text(entry, "outcome"),
        entry.contains(QStringLiteral("durationMs"))
            ? QStringLiteral("%1 s").arg(
                  entry.value(QStringLiteral("durationMs")).toDouble() / 1000.0, 0, 'f', 1)
            : QString(),
    };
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
         QJsonObject{{QStringLiteral("main"), Version(ImageVersion(CarriedMainImage()))},
                     {QStringLiteral("display"), Version(ImageVersion(CarriedDisplayImage()))}}},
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
    const QString where = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("No update recorded yet (%1).\n").arg(where);

    const Row heading{QStringLiteral("Time"),   QStringLiteral("Event"),
                      QStringLiteral("Device"), QStringLiteral("Device has"),
                      QStringLiteral("Images"), QStringLiteral("Outcome"),
                      QStringLiteral("Took")};
    std::vector<Row> rows{heading};
    int notEntries = 0;
    for (const QByteArray& line : in.readAll().split('\n')) {
        // A blank line holds nothing to lose; the file's last newline leaves one behind.
        if (line.trimmed().isEmpty())
            continue;
        if (std::optional<Row> row = EntryRow(line))
            rows.push_back(std::move(*row));
        else
            ++notEntries;
    }
    if (rows.size() == 1) {
        if (notEntries == 0)
            return QStringLiteral("No update recorded yet (%1).\n").arg(where);
        if (notEntries == 1)
            return QStringLiteral("The one line of %1 is not an entry.\n").arg(where);
        return QStringLiteral("None of the %1 lines of %2 is an entry.\n")
            .arg(QString::number(notEntries), where);
    }

    std::array<qsizetype, std::tuple_size_v<Row>> width{};
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            width[i] = std::max(width[i], row[i].size());
    QString table;
    for (const Row& row : rows) {
        QString line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += row[i].leftJustified(i + 1 < row.size() ? width[i] + 2 : 0);
        table += line.trimmed() + QLatin1Char('\n');
    }
    table += QStringLiteral("(device: model #serial number; device has: main/display/flash-update "
                            "program versions; images: main/display versions)\n");
    // Said once, however many there are: a damaged file can hold thousands.
    if (notEntries == 1)
        table += QStringLiteral("Left out: 1 line of %1 that is not an entry.\n").arg(where);
    else if (notEntries > 1)
        table += QStringLiteral("Left out: %1 lines of %2 that are not entries.\n")
                     .arg(QString::number(notEntries), where);
    return table;
}

} // namespace record
