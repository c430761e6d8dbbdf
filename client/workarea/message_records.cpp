/*
 * Loads, empties and scrubs the two message records and cuts out the message that a double-click
 * picks. transferFromRecord checks the line number and passes on to the rule for sent or for
 * received messages, which may therefore index the clicked line without a test. Received messages
 * also have their wrapped armour lines mended, and both kinds lose the empty lines at their end.
 * Apart from the fixed window texts nothing is kept between calls.
 */
#include "workarea/message_records.h"

#include "process/scrub.h"
#include "save_file.h"
#include "startup/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

namespace vl {
namespace {

constexpr QLatin1String kSentMark("MESSAGE SENT:");
constexpr QLatin1String kBeginLine("-----BEGIN PGP MESSAGE-----");
constexpr QLatin1String kEndLine("-----END PGP MESSAGE-----");
constexpr qsizetype kArmourLineLength = 64;
constexpr qsizetype kNeverJoinedAtEnd = 3;

// A header line of the armour: a name without blanks, a colon and its value.
bool isArmourHeader(const QString& line)
{
    // The class covers the printable ASCII characters except the colon, so "Version: 2" matches
    // and a line with a blank before its colon does not. Base64 has no colon, so armour data is
    // not taken for a header.
    static const QRegularExpression header(QStringLiteral("^[!-9;-~]+:"));
    return header.match(line).hasMatch();
}

// The lines that nothing may be joined onto besides empty ones: every BEGIN line and the header
// lines below it.
std::vector<bool> joinBarriers(const QStringList& lines)
{
    std::vector<bool> barrier(size_t(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(kBeginLine))
            continue;
        barrier[size_t(i)] = true;
        // Stops at the first line that is not a header, normally the empty line that ends the
        // headers.
        for (qsizetype h = i + 1; h < lines.size() && isArmourHeader(lines.at(h)); ++h)
            barrier[size_t(h)] = true;
    }
    return barrier;
}

RecordTransfer sentTransfer(const QStringList& lines, qsizetype caret)
{
    if (lines.at(caret).contains(kSentMark))
        return {RecordTransfer::Refused, {}};
    QStringList taken{lines.at(caret)};
    for (qsizetype i = caret + 1; i < lines.size() && !lines.at(i).contains(kSentMark); ++i)
        taken.append(lines.at(i));
    dropTrailingEmptyLines(taken);
    return {RecordTransfer::Transferred, taken};
}

RecordTransfer receivedTransfer(const QStringList& lines, qsizetype caret)
{
    if (!lines.at(caret).contains(kBeginLine))
        return {RecordTransfer::Refused, {}};
    QStringList taken;
    for (qsizetype i = caret; i < lines.size(); ++i) {
        taken.append(lines.at(i));
        if (lines.at(i).contains(kEndLine))
            break;
    }
    // The order counts when the END line is absent: empty lines at the end are then still among
    // the last three lines, which are not joined.
    rejoinWrappedArmourLines(taken);
    dropTrailingEmptyLines(taken);
    return {RecordTransfer::Transferred, taken};
}

} // namespace

const MessageRecordTexts& messageRecordTexts(MessageRecord record)
{
    static const MessageRecordTexts sent{
        QStringLiteral("Sent Messages"),
        QStringLiteral("System/SentMsgs.txt"),
        QStringLiteral("Double click on any part of a message to transfer."),
        QStringLiteral("C*Must click on a line other than\n             'MESSAGE SENT:'"),
        QStringLiteral("C*Clear all messages?"),
        QStringLiteral("C*Scrub the 'Sent Messages' file?"),
        QStringLiteral("/System/SentMsgs.txt not found - scrub canceled!")};
    static const MessageRecordTexts received{
        QStringLiteral("Received Messages"),
        QStringLiteral("System/ReceivedMsgs.txt"),
        QStringLiteral("Double click on PGP line to transfer."),
        QStringLiteral("              Must click on a line containing\n"
                       "             '-----BEGIN PGP MESSAGE-----'"),
        QStringLiteral("                     Clear all messages?"),
        QStringLiteral("C*Scrub the 'Received Messages' file?"),
        QStringLiteral("/System/ReceivedMsgs.txt not found - scrub canceled!")};
    return record == MessageRecord::Sent ? sent : received;
}

QString messageRecordPath(MessageRecord record)
{
    return programFolder() + messageRecordTexts(record).file;
}

std::optional<QString> loadMessageRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    // Only the pair CR LF is changed; a lone CR stays in the text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

bool emptyMessageRecord(const QString& path, QString& error)
{
    const SaveResult saved = saveFile(path, {});
    if (!saved)
        error = saved.error;
    return saved.ok;
}

bool scrubMessageRecord(const QString& path)
{
    ScrubFile(path);
    // The file is looked at after the scrub, so this sees its result. A path without a file gives
    // false as well.
    const QFileInfo info(path);
    return info.isFile() && info.size() == 0;
}

RecordTransfer transferFromRecord(MessageRecord record, const QStringList& recordLines,
                                  int caretLine)
{
    if (caretLine < 0 || caretLine >= recordLines.size())
        return {};
    return record == MessageRecord::Sent ? sentTransfer(recordLines, caretLine)
                                         : receivedTransfer(recordLines, caretLine);
}

void rejoinWrappedArmourLines(QStringList& lines)
{
    // Worked out once, before any line moves, and indexed by the original line numbers.
    const std::vector<bool> barrier = joinBarriers(lines);
    // Joining line i removes it, so the lines above keep their places (and their barriers).
    for (qsizetype i = lines.size() - 1 - kNeverJoinedAtEnd; i >= 1; --i) {
        const QString line = lines.at(i);
        // The length is tested on the line as it stands now, with pieces from below already added.
        // Pieces of 40 and 24 characters join to 64, and that full line is then left alone instead
        // of being added to the one above.
        if (line.isEmpty() || line == kBeginLine || line == kEndLine ||
            line.size() >= kArmourLineLength || barrier[size_t(i - 1)] || lines.at(i - 1).isEmpty())
            continue;
        lines[i - 1].append(line);
        lines.removeAt(i);
    }
}

void dropTrailingEmptyLines(QStringList& lines)
{
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
}

} // namespace vl
