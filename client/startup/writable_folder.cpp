/*
 * Tests the program folder and its data folders in turn with access() and turns the first failure
 * into a notice for the user. Nothing is created or changed by the test.
 */
#include "startup/writable_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace vl {

std::optional<UnwritableFolder> findUnwritableFolder(const QString& programFolder)
{
    const QDir top(programFolder);
    // The program folder comes first, so when it is unwritable itself, it is the one named rather
    // than a folder below it.
    QStringList folders{top.absolutePath()};
    for (const char* sub : {"System", "GnuPG", "Mixmaster"}) {
        const QString path = top.absoluteFilePath(QLatin1String(sub));
        if (QFileInfo(path).isDir())
            folders << path;
    }
    for (const QString& folder : folders) {
        // access() also tells a file system mounted read-only, whoever asks.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            return UnwritableFolder{folder, qt_error_string(errno)};
    }
    return std::nullopt;
}

QString unwritableFolderNotice(const UnwritableFolder& unwritable)
{
    return QStringLiteral("The folder %1 cannot be written (%2).  The program keeps its settings, "
                          "log, keys and messages in its folder: allow writing to it, or move "
                          "the program files to a folder you can write to, and restart.")
        .arg(QDir::toNativeSeparators(unwritable.folder), unwritable.reason);
}

} // namespace vl
