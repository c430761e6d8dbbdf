#pragma once

#include <QString>

namespace vl {

// Writes the work area's text as GnuPG and the plain copy take it: its lines, each followed by
// CR LF. An earlier file is plain text too: it is scrubbed where it lies first, not replaced with
// its blocks left untouched. False when the file cannot be written.
bool saveWorkAreaFile(const QString& path, const QString& text);

// Whether the work area's first line holds "-----BEGIN PGP MESSAGE-----": the text is an
// encrypted message already (an empty text is not).
bool firstLineHoldsPgpMessage(const QString& text);

// The plain copy P + "System/msgtemp.txt", saved before an encryption, over any earlier copy.
bool saveWorkAreaCopy(const QString& text);

} // namespace vl
