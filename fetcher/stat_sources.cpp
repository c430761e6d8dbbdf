/*
 * Reads the fetcher's small text files and tidies their lines into addresses. The disk is touched
 * only in readTextLines, which keeps a failed read (nullopt) apart from an empty file (an empty
 * list); the other functions work on strings alone.
 */
#include "stat_sources.h"

#include "text_decoding.h"

#include <QFile>

namespace vl {

QString statUrlsPath(const QString& programFolder)
{
    return programFolder + QStringLiteral("System/StatURLs.txt");
}

QString statAllPingerPath(const QString& programFolder)
{
    return programFolder + QStringLiteral("System/StatAllPinger.txt");
}

std::optional<QStringList> readTextLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    // readAll() returns whatever it got before a failure, so only error() tells a partial read
    // from a complete one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    text = withLfLineEnds(std::move(text));
    if (text.isEmpty())
        return QStringList();
    // Only one final line end is dropped: "a\nb\n" gives two items, but "a\n\n" gives "a" and a
    // blank one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QStringList statUrlItems(const QStringList& lines)
{
    QStringList items;
    items.reserve(lines.size());
    for (const QString& line : lines)
        items.append(line.size() > 3 && !line.endsWith(QLatin1Char('/')) ? line + QLatin1Char('/')
                                                                         : line);
    return items;
}

QString pingerAddressFrom(const QStringList& lines)
{
    QStringList kept = lines;
    // Runs from the end so that a removal never shifts a line still to be visited.
    for (qsizetype i = kept.size() - 1; i >= 0; --i)
        if (kept[i].trimmed().isEmpty())
            kept.removeAt(i);
    return kept.join(QStringLiteral("\r\n")).trimmed();
}

bool isAutoUpdateSwitch(const QStringList& argumentsAfterProgram)
{
    return !argumentsAfterProgram.isEmpty() &&
           argumentsAfterProgram.first().toLower() == QStringLiteral("-autoupdate");
}

} // namespace vl
