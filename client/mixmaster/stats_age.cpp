/*
 * Judges the statistics by calendar day: the log's leading date is parsed, and its Julian day
 * number is compared with today's.
 */
#include "mixmaster/stats_age.h"

#include "mixmaster/mixmaster.h"

#include <QFile>
#include <cmath>

namespace vl {

QString timeLogPath()
{
    return mixFolder() + QStringLiteral("timelog.txt");
}

qint64 DaysOld(double today, double refreshed)
{
    // Truncating before subtracting counts midnights, not elapsed time: 10.1 and 9.9 give 1.
    const auto days =
        static_cast<qint64>(std::trunc(today)) - static_cast<qint64>(std::trunc(refreshed));
    return days > 0 ? days : 0;
}

std::optional<QDate> statisticsRefreshDate(const QByteArray& timeLog)
{
    const QByteArray text = timeLog.left(10);
    if (text.size() != 10 || text.at(2) != '/' || text.at(5) != '/')
        return std::nullopt;
    // toInt would accept a sign or leading blank, so each position must be a digit.
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return std::nullopt;
    }
    const QDate date(text.mid(6, 4).toInt(), text.mid(0, 2).toInt(), text.mid(3, 2).toInt());
    // Digits alone are not enough: 02/30/2024 gets this far and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool statisticsOutdated(const QString& timeLogFile, const QDate& today)
{
    QFile file(timeLogFile);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const std::optional<QDate> refreshed = statisticsRefreshDate(file.read(10));
    if (!refreshed)
        return true;
    // A refresh today or in the future gives 0 and counts as current.
    return DaysOld(static_cast<double>(today.toJulianDay()),
                   static_cast<double>(refreshed->toJulianDay())) > 0;
}

} // namespace vl
