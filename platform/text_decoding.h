#pragma once

#include <QByteArray>
#include <QString>

namespace vl {

// The bytes as UTF-8 when they are valid UTF-8, else as Latin-1 (every byte one character), as
// files written by older versions or other programs may hold; *wasLatin1 tells which. The text
// of a failed UTF-8 reading is wiped, since the bytes may be a secret.
QString utf8OrLatin1(const QByteArray& bytes, bool* wasLatin1 = nullptr);

} // namespace vl
