// The update history: a JSON line per event with what support needs, the newest lines kept, a
// file that cannot be written left as it was, and the table `--history` prints.
#include "UpdateHistory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

UpdateEvent Identity(UpdateOutcome outcome, std::optional<IdentityVerdict> verdict)
{
    UpdateEvent event;
    event.outcome = outcome;
    event.verdict = verdict;
    if (outcome != UpdateOutcome::AnswerUnreadable)
        event.device = DeviceInfoRecord{4410, 23456, 140, 0x6789, 1, 50};
    return event;
}

UpdateEvent Transfer(UpdateOutcome outcome, std::uint32_t bytes)
{
    UpdateEvent event;
    event.kind = UpdateEvent::Kind::Transfer;
    event.outcome = outcome;
    event.device = DeviceInfoRecord{4410, 23456, 140, 200, 1, 103};
    event.verdict = IdentityVerdict::Compatible;
    event.bytes = bytes;
    event.duration = 13012ms;
    return event;
}

QStringList Lines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

const QDateTime When(QDate(2026, 12, 17), QTime(20, 31, 41), QTimeZone(3600));

} // namespace

TEST(UpdateHistory, anEntryHoldsTheDeviceAsReadTheImagesTheVerdictAndTheOutcome)
{
    const QJsonObject entry = record::HistoryEntry(
        Identity(UpdateOutcome::Refused, IdentityVerdict::FirmwareTooOld), When, "1.0.0");
    EXPECT_EQ(entry["time"].toString(), "2026-12-17T20:31:41+01:00");
    EXPECT_EQ(entry["program"].toString(), "1.0.0");
    EXPECT_EQ(entry["event"].toString(), "identity");
    EXPECT_EQ(entry["images"].toObject()["main"].toString(), "1.51");
    EXPECT_EQ(entry["images"].toObject()["display"].toString(), "2.13");
    const QJsonObject device = entry["device"].toObject();
    EXPECT_EQ(device["model"].toInt(), 4410);
    EXPECT_EQ(device["serial"].toInt(), 23456);
    EXPECT_EQ(device["main"].toString(), "1.40");
    EXPECT_EQ(device["display"].toString(), "265.05") << "as read, damaged or not";
    EXPECT_EQ(device["flashProgram"].toString(), "?") << "below 1.00: none the device knows";
    EXPECT_EQ(entry["verdict"].toString(), "flash-update program too old");
    EXPECT_EQ(entry["outcome"].toString(), "refused: flash-update program too old");
    EXPECT_FALSE(entry.contains("bytes")) << "an identity exchange sends no image";

    const QJsonObject failed =
        record::HistoryEntry(Transfer(UpdateOutcome::Failed, 32768), When, "1.0.0");
    EXPECT_EQ(failed["event"].toString(), "transfer");
    EXPECT_EQ(failed["outcome"].toString(), "failed after 32768 bytes");
    EXPECT_EQ(failed["bytes"].toInt(), 32768);
    EXPECT_EQ(failed["durationMs"].toInt(), 13012);

    const QJsonObject unreadable = record::HistoryEntry(
        Identity(UpdateOutcome::AnswerUnreadable, std::nullopt), When, "1.0.0");
    EXPECT_FALSE(unreadable.contains("device"));
    EXPECT_FALSE(unreadable.contains("verdict"));
    EXPECT_EQ(unreadable["outcome"].toString(), "answer unreadable");
}

TEST(UpdateHistory, eachEntryIsOneLineAndTheNewestAreKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("history.jsonl");
    for (std::uint32_t bytes = 1; bytes <= 5; ++bytes) {
        QString error;
        ASSERT_TRUE(record::AppendToHistory(
            file, record::HistoryEntry(Transfer(UpdateOutcome::Failed, bytes), When, "1.0.0"),
            &error, 3))
            << error.toStdString();
    }
    const QStringList lines = Lines(file);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonDocument line = QJsonDocument::fromJson(lines[i].toUtf8());
        ASSERT_TRUE(line.isObject()) << lines[i].toStdString();
        EXPECT_EQ(line.object()["bytes"].toInt(), i + 3);
    }
}

TEST(UpdateHistory, aFileThatCannotBeWrittenIsLeftAsItWasAndSaysWhy)
{
    QTemporaryDir dir;
    const auto entry = record::HistoryEntry(Transfer(UpdateOutcome::Failed, 1), When, "1.0.0");
    {
        QFile blocker(dir.filePath("taken"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QString error;
    EXPECT_FALSE(record::AppendToHistory(dir.filePath("taken/history.jsonl"), entry, &error));
    EXPECT_TRUE(error.contains("taken/history.jsonl")) << error.toStdString();

    // A folder this user may only read: the old history stays whole. (Root may write anyway.)
    const QString file = dir.filePath("history.jsonl");
    ASSERT_TRUE(record::AppendToHistory(file, entry, nullptr));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = record::AppendToHistory(file, entry, nullptr);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!written) {
        EXPECT_EQ(Lines(file).size(), 1);
    }
}

TEST(UpdateHistory, theTableHasALineForEachEntryWithItsOutcome)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("history.jsonl");
    EXPECT_TRUE(record::HistoryTable(file).startsWith("No update recorded yet"));

    for (const UpdateEvent& event : {Identity(UpdateOutcome::Accepted, IdentityVerdict::Compatible),
                                     Transfer(UpdateOutcome::Complete, 71284),
                                     Identity(UpdateOutcome::Refused, IdentityVerdict::WrongModel),
                                     Transfer(UpdateOutcome::Failed, 32768)})
        ASSERT_TRUE(
            record::AppendToHistory(file, record::HistoryEntry(event, When, "1.0.0"), nullptr));
    {
        QFile append(file);
        ASSERT_TRUE(append.open(QIODevice::Append));
        append.write("not json\n");
    }

    const QStringList table = record::HistoryTable(file).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 7) << record::HistoryTable(file).toStdString();
    EXPECT_TRUE(table[0].startsWith("Time")) << table[0].toStdString();
    const struct {
        int row;
        const char* parts[3];
    } rows[] = {
        {1, {"identity", "4410 #23456", "accepted"}},
        {2, {"transfer", "1.40/2.00/1.03", "complete"}},
        {3, {"identity", "1.51/2.13", "refused: wrong model"}},
        {4, {"transfer", "failed after 32768 bytes", "13.0 s"}},
        {5, {"line 5 is not an entry", "", ""}},
    };
    for (const auto& r : rows)
        for (const char* part : r.parts)
            EXPECT_TRUE(table[r.row].contains(QString::fromUtf8(part)))
                << r.row << ": " << table[r.row].toStdString() << " lacks " << part;
    // Columns line up: every entry's outcome starts where the heading's does.
    const qsizetype outcome = table[0].indexOf("Outcome");
    EXPECT_EQ(table[2].indexOf("complete"), outcome);
    EXPECT_EQ(table[4].indexOf("failed after"), outcome);
}
