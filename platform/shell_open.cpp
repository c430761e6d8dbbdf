/*
 * Passes documents to the desktop's handler and starts programs as detached processes, which keep
 * running after this one exits.
 */
#include "shell_open.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vl {

bool openDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool startProgram(const QString& program, const QString& workingFolder)
{
    return QProcess::startDetached(program, {}, workingFolder);
}

} // namespace vl
