#pragma once

#include <QByteArray>
#include <QString>

namespace vl {

// Saves a file the set-up writes whole, atomically, as plain text is saved (the earlier copy and
// a new one that failed are scrubbed); false with *error when it could not.
bool saveNymFile(const QString& path, const QByteArray& bytes, QString* error);

// Puts the nym name into P + "System/MintHeaders.txt" in place of "your-nym-name-here"; a file
// without the placeholder (a second run) or a missing one stays as it is.
bool fillMintHeaderName(const QString& name, QString* error);

} // namespace vl
