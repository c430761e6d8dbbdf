/*
 * Converts between text, file bytes and lists of lines; incoming text passes through
 * withLfLineEnds first, because splitting is on LF alone.
 */
#include "mixmaster/work_area_lines.h"

#include "text_decoding.h"

namespace vl {

QStringList workAreaLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return withLfLineEnds(text).split(QLatin1Char('\n'));
}

QString workAreaText(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

void addLines(QStringList& lines, const QString& text)
{
    QString plain = withLfLineEnds(text);
    // Only one break is dropped: "a\n\n" adds "a" and an empty line.
    if (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    lines += plain.split(QLatin1Char('\n'));
}

QStringList fileLines(const QByteArray& contents)
{
    QStringList lines;
    // For an empty file addLines would add one empty line.
    if (!contents.isEmpty())
        addLines(lines, utf8OrLatin1(contents));
    return lines;
}

QByteArray fileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

qsizetype firstLineContaining(const QStringList& lines, QStringView text, qsizetype from)
{
    // A start at or past the end gives -1; it must not be negative.
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

} // namespace vl
