#pragma once

#include <QStringList>

namespace vl {

// Joins armour lines that arrived wrapped: from the fourth line from the end up to the second,
// a line that is not empty, is not exactly the armour's BEGIN or END line and is shorter than 64
// characters is appended to the line above it, so a run of short pieces collapses into the line
// they were cut from. The first line and the last three lines are never appended anywhere.
//
// Nothing is appended onto a BEGIN line, onto the armour header lines right below it ("Version:
// ..."), or onto the empty line that ends them: those lines were never wrapped, and a joined
// header or a lost separator breaks the message.
void rejoinWrappedLines(QStringList& lines);

} // namespace vl
