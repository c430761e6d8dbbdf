#pragma once

#include <QString>

class QLineEdit;

namespace vl {

// Hands over an entry's text (a passphrase, say) in a buffer of its own and overwrites the
// entry's buffer before emptying it. The line edit's per-keystroke undo records are out of reach.
QString takeEntryText(QLineEdit* entry);

} // namespace vl
