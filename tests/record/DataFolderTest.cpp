// The record's files are named by the time they were written, and the oldest go first.
#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(DataFolder, filesOfTheSameSecondGetNumbersThatSortAfterTheFirst)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("reports/deeper");
    const QDateTime when(QDate(2026, 12, 17), QTime(20, 31, 41));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QString error;
        const QString path = record::NewStampedFile(folder, "report", when, &error);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        Touch(path);
        names << QFileInfo(path).fileName();
    }
    EXPECT_EQ(names,
              QStringList({"report-2026-12-17-203141.txt", "report-2026-12-17-203141_002.txt",
                           "report-2026-12-17-203141_003.txt"}));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, names) << "name order is the order they were written in";
}

TEST(DataFolder, keepNewestDeletesTheOldestOfThatPrefixOnly)
{
    QTemporaryDir dir;
    QStringList written;
    for (int second = 0; second < 5; ++second) {
        const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, second));
        for (int again = 0; again < 2; ++again) {
            const QString path = record::NewStampedFile(dir.path(), "report", when, nullptr);
            Touch(path);
            written << QFileInfo(path).fileName();
        }
    }
    Touch(dir.filePath("trace-2000-01-01-000000.txt"));
    Touch(dir.filePath("history.jsonl"));

    record::KeepNewest(dir.path(), "report", 3);

    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList({"history.jsonl", written[7], written[8], written[9],
                                 "trace-2000-01-01-000000.txt"}));
}

TEST(DataFolder, aFolderThatCannotBeMadeGivesNoFileAndSaysWhy)
{
    QTemporaryDir dir;
    Touch(dir.filePath("plain-file"));
    QString error;
    EXPECT_TRUE(record::NewStampedFile(dir.filePath("plain-file/reports"), "report",
                                       QDateTime::currentDateTime(), &error)
                    .isEmpty());
    EXPECT_TRUE(error.contains("plain-file/reports")) << error.toStdString();
}
