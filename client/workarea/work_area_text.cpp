/*
 * Works on strings and a line number that the caller owns and passes by reference; the functions
 * keep no state between calls.
 */
#include "workarea/work_area_text.h"

namespace vl {

QStringList memoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void ClearWorkArea(QString& workText, QString& undoText)
{
    if (!workText.isEmpty())
        undoText = workText;
    workText.clear();
}

bool AddQuotePrefix(QString& workText, std::int32_t& quoteStartLine)
{
    if (quoteStartLine == -1)
        return false;
    QStringList lines = memoLines(workText);
    for (qsizetype i = qMax<qsizetype>(quoteStartLine, 0); i < lines.size(); ++i)
        lines[i].prepend(lines[i].startsWith(QLatin1Char('>')) ? QStringLiteral(">")
                                                               : QStringLiteral("> "));
    const bool closingBreak = workText.endsWith(QLatin1Char('\n'));
    workText = lines.join(QLatin1Char('\n'));
    if (closingBreak)
        workText.append(QLatin1Char('\n'));
    quoteStartLine = -1;
    return true;
}

} // namespace vl
