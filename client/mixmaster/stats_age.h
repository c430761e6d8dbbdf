#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

namespace vl {

// P + "Mixmaster/timelog.txt": when the fetcher last refreshed every statistics file.
QString timeLogPath();

// Today minus the refresh date in whole days, each day count truncated first; 0 when the
// refresh lies in the future.
qint64 DaysOld(double today, double refreshed);

// The refresh date: the first ten characters of timelog.txt as "mm/dd/yyyy" (two-digit month
// and day, four-digit year), the pattern the fetcher writes. None when they are not a date.
std::optional<QDate> statisticsRefreshDate(const QByteArray& timeLog);

// The statistics are outdated when they were refreshed before today, and also when timelog.txt
// is missing or does not begin with a date: nothing says they are current.
bool statisticsOutdated(const QString& timeLogFile, const QDate& today);

} // namespace vl
