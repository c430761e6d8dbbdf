/*
 * Checks vl::DaysOld, which counts the days between two day numbers, and vl::statisticsOutdated,
 * which holds the date in a time log against a given day.
 */
#include "file_helpers.h"
#include "mixmaster/stats_age.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DaysOld, WholeDaysAfterTruncatingNeverBelowZero)
{
    struct Case
    {
        double today;
        double refreshed;
        qint64 days;
    };
    // Both numbers lose their fraction before the subtraction: 46001.0 and 46000.99 give 46001 -
    // 46000 = 1, while 46000.2 and 46001.7 would give -1 and are held at 0.
    const Case cases[] = {
        {46000.9, 46000.1, 0},  // the same day, later in it
        {46001.0, 46000.99, 1}, // yesterday, however late
        {46010.5, 46000.5, 10},
        {46000.2, 46001.7, 0}, // a refresh in the future
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::DaysOld(c.today, c.refreshed), c.days) << c.today << " " << c.refreshed;
}

TEST(StatisticsAge, TodayAndTheFutureAreCurrentAnEarlierDayOrNoDateIsOutdated)
{
    QTemporaryDir dir;
    const QString timeLog = dir.filePath(QStringLiteral("timelog.txt"));
    const QDate today(2026, 12, 21);
    struct Case
    {
        const char* name;
        std::optional<QByteArray> contents; // none: no file
        bool outdated;
    };
    // The time of day plays no part. A date that cannot be read counts as outdated, such as
    // 21/12/2026, where 21 is no month.
    const Case cases[] = {
        {"refreshed today", QByteArray("12/21/2026 0905\r\n"), false},
        {"refreshed in the future", QByteArray("01/02/2027 0000\r\n"), false},
        {"refreshed yesterday", QByteArray("12/20/2026 2359\r\n"), true},
        {"refreshed a year ago", QByteArray("12/21/2025 0905\r\n"), true},
        {"no file", std::nullopt, true},
        {"empty file", QByteArray(""), true},
        {"another date pattern", QByteArray("2026-12-21 0905\r\n"), true},
        {"day and month swapped into no date", QByteArray("21/12/2026 0905\r\n"), true},
        {"one digit too few", QByteArray("1/21/2026 0905\r\n"), true},
    };
    for (const Case& c : cases) {
        // Without this the "no file" case would read the log of the case before.
        QFile::remove(timeLog);
        if (c.contents)
            vl::test::writeAll(timeLog, *c.contents);
        EXPECT_EQ(vl::statisticsOutdated(timeLog, today), c.outdated) << c.name;
    }
}

} // namespace
