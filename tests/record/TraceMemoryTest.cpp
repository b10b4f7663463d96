// The trace kept in memory: the newest lines, in order, from any thread, and a follower (the
// trace file) that misses none of them.
#include "TraceMemory.h"

#include <gtest/gtest.h>

#include <thread>

using record::TraceMemory;

TEST(TraceMemory, keepsTheNewestLinesAndCountsThoseThatFellOut)
{
    TraceMemory memory(3);
    for (int i = 1; i <= 5; ++i)
        memory.Add(QString::number(i));
    EXPECT_EQ(memory.Lines(), QStringList({"3", "4", "5"}));
    EXPECT_EQ(memory.Dropped(), 2u);
}

TEST(TraceMemory, aFollowerGetsTheLinesKeptThenEachNewOneInOrder)
{
    TraceMemory memory(2);
    memory.Add("1");
    memory.Add("2");
    memory.Add("3");
    QStringList followed;
    memory.Follow([&](const QString& line) { followed << line; });
    memory.Add("4");
    EXPECT_EQ(followed, QStringList({"2", "3", "4"}));

    memory.Follow({});
    memory.Add("5");
    EXPECT_EQ(followed.size(), 3) << "no follower after it was taken away";
}

// The start-up probe traces on its own thread while the window's thread does.
TEST(TraceMemory, linesFromTwoThreadsAreAllKeptAndFollowed)
{
    TraceMemory memory(100000);
    int followed = 0;
    memory.Follow([&](const QString&) { ++followed; });
    const auto add = [&](const QString& who) {
        for (int i = 0; i < 20000; ++i)
            memory.Add(who + QString::number(i));
    };
    std::thread other(add, QStringLiteral("probe "));
    add(QStringLiteral("window "));
    other.join();

    const QStringList lines = memory.Lines();
    EXPECT_EQ(lines.size(), 40000);
    EXPECT_EQ(followed, 40000);
    // Each thread's lines keep their order.
    int lastProbe = -1;
    for (const QString& line : lines)
        if (line.startsWith("probe ")) {
            const int n = line.mid(6).toInt();
            EXPECT_EQ(n, lastProbe + 1);
            lastProbe = n;
        }
}
