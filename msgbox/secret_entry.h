#pragma once

#include <QString>

class QLineEdit;

namespace vl {

// Hands over an entry's text (a passphrase, say) in a buffer of its own and overwrites the
// entry's buffer before emptying it. The line edit's per-keystroke undo records are out of reach.
// The buffer is overwritten where it lies, so an entry must never share it with a kept value:
// fill a secret entry with putEntryText only.
QString takeEntryText(QLineEdit* entry);

// Gives the entry a copy of the text in a buffer of its own, so that taking it back later wipes
// that copy alone and never the value it came from.
void putEntryText(QLineEdit* entry, const QString& text);

} // namespace vl
