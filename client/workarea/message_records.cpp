#include "workarea/message_records.h"

#include "process/scrub.h"
#include "save_file.h"
#include "secure_memory.h"
#include "startup/program_folder.h"
#include "text_decoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <vector>

namespace vl {
namespace {

constexpr QLatin1String kSentMark("MESSAGE SENT:");
constexpr QLatin1String kBeginLine("-----BEGIN PGP MESSAGE-----");
constexpr QLatin1String kEndLine("-----END PGP MESSAGE-----");
constexpr qsizetype kArmourLineLength = 64;

QStringView withoutTrailingBlanks(QStringView line)
{
    while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
        line.chop(1);
    return line;
}

bool isBeginLine(const QString& line)
{
    return withoutTrailingBlanks(line) == kBeginLine;
}

// A header line of the armour: a name without blanks, a colon and its value.
bool isArmourHeader(const QString& line)
{
    static const QRegularExpression header(QStringLiteral("^[!-9;-~]+:( |$)"));
    return header.match(line).hasMatch();
}

bool isBase64(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/' || c == u'=';
}

// A data line of a block: base64 (an empty line too, which nothing is joined onto), but not the
// checksum line ("=" and four base64 characters). Anything else, the END line first of all, ends
// the data, so a join never makes a line that reads as anything but data.
bool isArmourData(const QString& line)
{
    const QStringView text = withoutTrailingBlanks(line);
    if (text.size() == 5 && text.front() == u'=')
        return false;
    return std::all_of(text.begin(), text.end(), isBase64);
}

// The data lines first..end-1 of one block, re-joined into out. Working upwards, a non-empty line
// shorter than 64 characters is appended to the line above (a joined line is tested again with
// its new length, so a run of pieces collapses); the last data line is never joined, nor is
// anything joined onto an empty line or above the first data line. Each line of the result is
// the run first..last of the lines it took in, so the whole block costs one pass.
void rejoinData(QStringList& lines, qsizetype first, qsizetype end, QStringList& out)
{
    if (first >= end)
        return;
    std::vector<std::pair<qsizetype, qsizetype>> runs; // bottom-up
    qsizetype last = end - 1;
    qsizetype length = lines.at(last).size();
    for (qsizetype i = end - 1; i > first; --i) {
        const bool joined =
            i != end - 1 && length > 0 && length < kArmourLineLength && !lines.at(i - 1).isEmpty();
        if (!joined) {
            runs.emplace_back(i, last);
            last = i - 1;
            length = 0;
        }
        length += lines.at(i - 1).size();
    }
    runs.emplace_back(first, last);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        QString line = std::move(lines[run->first]);
        for (qsizetype i = run->first + 1; i <= run->second; ++i)
            line += lines.at(i);
        out.append(std::move(line));
    }
}

RecordTransfer sentTransfer(const QStringList& lines, qsizetype caret)
{
    if (lines.at(caret).contains(kSentMark))
        return {RecordTransfer::Refused, {}};
    QStringList taken{lines.at(caret)};
    for (qsizetype i = caret + 1; i < lines.size() && !lines.at(i).contains(kSentMark); ++i)
        taken.append(lines.at(i));
    const int source = int(taken.size());
    dropTrailingEmptyLines(taken);
    return {RecordTransfer::Transferred, taken, source};
}

// A download marks a body line that would read as one of the file's own ("Msg#: ", "Download
// date: ", after any ">") with one ">" more; the transfer takes it off again.
QString unescapedBodyLine(const QString& line)
{
    qsizetype quotes = 0;
    while (quotes < line.size() && line.at(quotes) == u'>')
        ++quotes;
    if (quotes == 0)
        return line;
    const QStringView rest = QStringView(line).sliced(quotes);
    if (rest.startsWith(u"Msg#: ") || rest.startsWith(u"Download date: "))
        return line.sliced(1);
    return line;
}

RecordTransfer receivedTransfer(const QStringList& lines, qsizetype caret)
{
    if (!lines.at(caret).contains(kBeginLine))
        return {RecordTransfer::Refused, {}};
    QStringList taken;
    for (qsizetype i = caret; i < lines.size(); ++i) {
        taken.append(i == caret ? lines.at(i) : unescapedBodyLine(lines.at(i)));
        if (lines.at(i).contains(kEndLine))
            break;
    }
    const int source = int(taken.size());
    rejoinWrappedArmourLines(taken);
    dropTrailingEmptyLines(taken);
    return {RecordTransfer::Transferred, taken, source};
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

std::optional<QString> loadMessageRecord(const QString& path, std::vector<bool>* latin1Lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (latin1Lines)
        latin1Lines->clear();
    // Valid UTF-8 as a whole is valid UTF-8 line by line: one pass decodes it all.
    bool anyLatin1 = false;
    QString whole = utf8OrLatin1(bytes, &anyLatin1);
    if (!anyLatin1) {
        if (latin1Lines)
            latin1Lines->assign(std::size_t(bytes.count('\n') + 1), false);
        return withLfLineEnds(std::move(whole));
    }
    wipe(whole);
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', start);
        qsizetype end = lf < 0 ? bytes.size() : lf;
        if (lf >= 0 && end > start && bytes.at(end - 1) == '\r')
            --end;
        bool latin1 = false;
        text +=
            utf8OrLatin1(QByteArray::fromRawData(bytes.constData() + start, end - start), &latin1);
        if (latin1Lines)
            latin1Lines->push_back(latin1);
        if (lf < 0)
            break;
        text += QLatin1Char('\n');
        start = lf + 1;
    }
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
    QStringList out;
    out.reserve(lines.size());
    const qsizetype count = lines.size();
    qsizetype i = 0;
    while (i < count) {
        const bool begin = isBeginLine(lines.at(i));
        out.append(std::move(lines[i++]));
        if (!begin)
            continue;
        while (i < count && isArmourHeader(lines.at(i)))
            out.append(std::move(lines[i++]));
        if (i < count && lines.at(i).isEmpty())
            out.append(std::move(lines[i++]));
        qsizetype end = i;
        while (end < count && isArmourData(lines.at(end)))
            ++end;
        rejoinData(lines, i, end, out);
        i = end;
    }
    lines = std::move(out);
}

void dropTrailingEmptyLines(QStringList& lines)
{
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
}

} // namespace vl
