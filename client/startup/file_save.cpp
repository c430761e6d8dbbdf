#include "startup/file_save.h"

#include <QSaveFile>

namespace vl {

bool saveWholeFile(const QString& path, QByteArrayView bytes, QString* error)
{
    // Unbuffered, so that a full disk fails the write here rather than inside commit().
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace vl
