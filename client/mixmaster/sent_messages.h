#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vl {

// P + "System/SentMsgs.txt": the plain messages the user minted, one record after another.
QString sentMessagesPath();

// One record: "MESSAGE SENT: " and the local time as "mm/dd/yyyy hh:nn:ss", then the work area's
// lines, each line followed by CR LF.
QByteArray sentMessageRecord(const QDateTime& time, const QStringList& lines);

// Adds the record after the records already there (a file gone since the start is begun anew).
// The whole file is saved at once: on any error the old file stays as it was and error says why.
bool appendSentMessage(const QString& path, const QByteArray& record, QString* error);

} // namespace vl
