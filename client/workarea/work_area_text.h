#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace vl {

// The work area's text as the lines of a memo: split at each line break, where a break at the
// very end closes the last line instead of opening an empty one. An empty text has no line.
QStringList memoLines(const QString& text);

// "Clear": a work area that holds text leaves it for "Undo Clear"; an empty one keeps the text
// of the clear before. The work area is empty afterwards.
void ClearWorkArea(QString& workText, QString& undoText);

// "Add quote prefix": with quoteStartLine -1 nothing changes. Otherwise every line from that one
// to the last gets ">" in front when it already starts with ">", "> " in front when it does not
// (an empty line too), and quoteStartLine goes back to -1, so a second use needs a new click.
// True when the text was rewritten.
bool AddQuotePrefix(QString& workText, std::int32_t& quoteStartLine);

} // namespace vl
