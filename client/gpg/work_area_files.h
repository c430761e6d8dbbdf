#pragma once

#include <QByteArray>
#include <QString>

namespace vl {

// The work area's text as GnuPG and the plain copy take it: its lines, each followed by CR LF (an
// empty text gives no bytes), in UTF-8, or in Latin-1 while the text stands exactly as it was
// read from bytes that were not UTF-8, so that gpg gets those bytes as they came.
QByteArray workAreaFileBytes(const QString& text);

// A text just read from bytes that were not UTF-8 (an article, a record, gpg's output), on its
// way into the work area. Only a digest is kept, of the last few such texts.
void rememberLatin1Text(const QString& text);

// Writes the work area's text as workAreaFileBytes gives it. An earlier file is plain text too:
// it is scrubbed where it lies first, not replaced with its blocks left untouched. False when the
// file cannot be written, with *error (when given) naming the file and the reason.
bool saveWorkAreaFile(const QString& path, const QString& text, QString* error = nullptr);

// Whether the work area's first line holds "-----BEGIN PGP MESSAGE-----": the text is an
// encrypted message already (an empty text is not).
bool firstLineHoldsPgpMessage(const QString& text);

// The plain copy P + "System/msgtemp.txt", saved before an encryption over any earlier copy, which
// stays whole until the new copy is (and is then scrubbed). False when the copy could not be
// saved, with *error (when given) the save's sentence for the user; the operation then stops.
bool saveWorkAreaCopy(const QString& text, QString* error = nullptr);

} // namespace vl
