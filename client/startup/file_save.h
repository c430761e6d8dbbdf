#pragma once

#include <QByteArrayView>
#include <QString>

namespace vl {

// The client's one save of a file it rewrites whole: the bytes go to a new file beside it, every
// write is checked, the new file is synced and only then renamed over the old one. On any error
// the old file stays exactly as it was and *error holds the system's reason.
bool saveWholeFile(const QString& path, QByteArrayView bytes, QString* error);

} // namespace vl
