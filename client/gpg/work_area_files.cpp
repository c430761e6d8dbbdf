#include "gpg/work_area_files.h"

#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/startup_steps.h"

#include <QFile>

namespace vl {

bool saveWorkAreaFile(const QString& path, const QString& text)
{
    ScrubFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes = text.toUtf8();
    bytes.replace("\n", "\r\n");
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        bytes.append("\r\n");
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    wipe(bytes);
    return written;
}

bool firstLineHoldsPgpMessage(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0)
        .contains(QLatin1String("-----BEGIN PGP MESSAGE-----"));
}

bool saveWorkAreaCopy(const QString& text)
{
    return saveWorkAreaFile(savedWorkAreaPath(), text);
}

} // namespace vl
