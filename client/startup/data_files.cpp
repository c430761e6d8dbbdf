/*
 * Names the data files in the System folder, creates those that are missing and writes one-line
 * files through saveFile.
 */
#include "startup/data_files.h"

#include "save_file.h"
#include "startup/program_folder.h"

#include <QFile>

namespace vl {

QString messageLogPath()
{
    // No separator is added here, so programFolder() has to end in a slash.
    return programFolder() + QStringLiteral("System/log.txt");
}

const QStringList& systemFileNames()
{
    static const QStringList names{
        QStringLiteral("Addresses.txt"),    QStringLiteral("log.txt"),
        QStringLiteral("MintHeaders.txt"),  QStringLiteral("MintTrailers.txt"),
        QStringLiteral("ReceivedMsgs.txt"), QStringLiteral("SendHeaders.txt"),
        QStringLiteral("SentMsgs.txt")};
    return names;
}

bool EnsureSystemFiles()
{
    const QString folder = programFolder() + QStringLiteral("System/");
    for (const QString& name : systemFileNames()) {
        // The result of open() is not looked at, and the new file is closed when this object
        // leaves the loop body.
        QFile file(folder + name);
        // NewOnly fails on an existing file, so a file that appeared meanwhile is not truncated.
        if (!file.exists())
            file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    return true;
}

bool WriteFileSafe(const QString& fileName, const QString& text)
{
    return saveFile(fileName, text.toUtf8() + "\r\n").ok;
}

} // namespace vl
