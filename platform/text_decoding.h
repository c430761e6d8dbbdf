#pragma once

#include <QByteArray>
#include <QString>

namespace vl {

// The one rule for turning bytes from outside (an article, a record file, gpg's output, an INI
// line) into text and back. The bytes are read as UTF-8 when they are valid UTF-8, else as
// Latin-1 (every byte one character), as files written by older versions or other programs
// may hold; *wasLatin1 tells which. A byte order mark is kept as a character, so the way back
// gives the same bytes. The text of a failed UTF-8 reading is wiped, since the bytes may be a
// secret.
QString utf8OrLatin1(const QByteArray& bytes, bool* wasLatin1 = nullptr);

// Every character is one Latin-1 byte.
bool fitsLatin1(QStringView text);

// The way back: Latin-1 for a text read as Latin-1 that still fits it, else UTF-8. For a text
// as utf8OrLatin1 gave it, the bytes it was read from.
QByteArray textBytes(const QString& text, bool latin1);

// The text with every CR LF made LF, in one pass however many there are.
QString withLfLineEnds(QString text);

} // namespace vl
