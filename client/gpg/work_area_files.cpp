#include "gpg/work_area_files.h"

#include "process/scrub.h"
#include "secure_memory.h"
#include "startup/startup_steps.h"

#include <QFile>

namespace vl {

QByteArray workAreaFileBytes(const QString& text)
{
    if (text.isEmpty())
        return {};
    QByteArray utf8 = text.toUtf8();
    const qsizetype breaks = utf8.count('\n');
    const bool closed = utf8.endsWith('\n');
    // Built at its final size, so no reallocation leaves an unwiped copy of the text behind.
    QByteArray bytes(utf8.size() + breaks + (closed ? 0 : 2), Qt::Uninitialized);
    qsizetype at = 0;
    for (const char c : std::as_const(utf8)) {
        if (c == '\n')
            bytes[at++] = '\r';
        bytes[at++] = c;
    }
    if (!closed) {
        bytes[at++] = '\r';
        bytes[at++] = '\n';
    }
    wipe(utf8);
    return bytes;
}

bool saveWorkAreaFile(const QString& path, const QString& text, QString* error)
{
    ScrubFile(path);
    QByteArray bytes = workAreaFileBytes(text);
    QString reason;
    const bool written = writeWorkingFile(path, bytes, &reason);
    wipe(bytes);
    if (!written && error)
        *error = path + QStringLiteral(": ") + reason;
    return written;
}

bool firstLineHoldsPgpMessage(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0)
        .contains(QLatin1String("-----BEGIN PGP MESSAGE-----"));
}

bool saveWorkAreaCopy(const QString& text, QString* error)
{
    QByteArray bytes = workAreaFileBytes(text);
    const SaveResult saved = savePlainFile(savedWorkAreaPath(), bytes);
    wipe(bytes);
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

} // namespace vl
