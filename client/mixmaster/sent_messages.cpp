/*
 * Adds a record to the log of minted messages by reading the old file, appending in memory and
 * saving the whole again.
 */
#include "mixmaster/sent_messages.h"

#include "mixmaster/work_area_lines.h"
#include "save_file.h"
#include "secure_memory.h"
#include "startup/program_folder.h"

#include <QFile>

namespace vl {

QString sentMessagesPath()
{
    return programFolder() + QStringLiteral("System/SentMsgs.txt");
}

QByteArray sentMessageRecord(const QDateTime& time, const QStringList& lines)
{
    return "MESSAGE SENT: " + time.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")).toLatin1() +
           "\r\n" + fileBytes(lines);
}

bool appendSentMessage(const QString& path, const QByteArray& record, QString* error)
{
    QByteArray contents;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        contents = old.readAll();
        // readAll does not report failure itself; saving a partly read file would lose older
        // records.
        if (old.error() != QFileDevice::NoError) {
            if (error)
                *error = old.errorString();
            return false;
        }
    } else if (old.exists()) {
        // A file that exists but cannot be opened stops here, or the new record alone would
        // replace it.
        if (error)
            *error = old.errorString();
        return false;
    }
    contents += record;
    const SaveResult saved = saveFile(path, contents);
    // The buffer holds earlier plain messages too, so it is wiped whether or not the save worked.
    wipe(contents);
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

} // namespace vl
