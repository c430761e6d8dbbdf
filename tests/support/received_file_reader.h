#pragma once

// Reads System/ReceivedMsgs.txt back the way its format is documented (news/downloaded_messages):
// "Download date: " lines, then per message a line "Msg#: " and the number, the body's first
// line joined to it unless it was the armour's BEGIN line, then the body's lines; one ">" is
// taken off each line the download marked. For the round trip of the tests.

#include <QByteArray>
#include <QByteArrayList>
#include <cctype>
#include <cstdint>
#include <vector>

namespace vl::test {

struct ReceivedRecord
{
    std::int64_t number = 0;
    QByteArray body; // each line followed by CR LF, as the store holds it
};

inline bool isStructureLine(const QByteArray& line)
{
    return line.startsWith("Msg#: ") || line.startsWith("Download date: ");
}

inline QByteArray unmarked(const QByteArray& line)
{
    qsizetype quotes = 0;
    while (quotes < line.size() && line[quotes] == '>')
        ++quotes;
    const QByteArray rest = line.mid(quotes);
    return quotes > 0 && isStructureLine(rest) ? line.mid(1) : line;
}

// The lines of the file, its CR LF line ends taken off.
inline QByteArrayList receivedFileLines(const QByteArray& file)
{
    QByteArrayList lines = file.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

inline std::vector<ReceivedRecord> readReceivedRecords(const QByteArray& file)
{
    std::vector<ReceivedRecord> records;
    bool inRecord = false;
    for (const QByteArray& line : receivedFileLines(file)) {
        if (line.startsWith("Download date: ")) {
            inRecord = false;
            continue;
        }
        if (line.startsWith("Msg#: ")) {
            qsizetype end = 6;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                ++end;
            ReceivedRecord record;
            record.number = line.mid(6, end - 6).toLongLong();
            // Nothing after the number: the first line is the next one (or there is no body).
            if (end < line.size()) {
                QByteArray head = line.mid(end);
                if (head.startsWith('>'))
                    head.remove(0, 1);
                record.body = head + "\r\n";
            }
            records.push_back(record);
            inRecord = true;
            continue;
        }
        if (inRecord)
            records.back().body += unmarked(line) + "\r\n";
    }
    return records;
}

} // namespace vl::test
