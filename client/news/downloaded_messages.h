#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <cstdint>
#include <vector>

namespace vl {

class TIdMessage;

// The messages of the last download, one record per grid row in row order: the article number
// and the body as it came (each line followed by CR LF), byte for byte. Records are
// kept apart, so no body can change what another row shows, whatever text it holds.
class DownloadedMessages
{
public:
    struct Record
    {
        std::int64_t number = 0;
        QByteArray body;
    };

    void clear() { records_.clear(); }
    void append(std::int64_t number, const TIdMessage& article);
    void append(std::int64_t number, QByteArray body);

    std::size_t size() const { return records_.size(); }
    const std::vector<Record>& records() const { return records_; }

    // The message of grid row (the first message row is 1), as the work area shows it: the
    // body with every character of code 32 or below removed from both ends, read by the text
    // rule (UTF-8 where valid, else Latin-1, which *latin1 tells). Empty for a row without a
    // record.
    QString messageText(int row, bool* latin1 = nullptr) const;

    // The lines a completed download appends to the received-messages file for its records, in
    // grid order: per record "Msg#: " and the number, then the body's lines. The body's first
    // line stays on the "Msg#: " line unless it begins with the armour's BEGIN line; a line
    // that holds the BEGIN line after its first character is split before it; a body line that
    // holds ":::" after its first character is left out. Nothing a body holds reads back as a
    // line of the file's own: a body line that begins, after any ">", with "Msg#: " or
    // "Download date: " gets one ">" more in front, and so does a first line that begins with
    // a digit or ">" (or is empty while more lines follow), so the number ends where it did.
    // A reader takes one ">" off each such line.
    QByteArrayList receivedLines() const;

private:
    std::vector<Record> records_;
};

inline constexpr char kReceivedRecordPrefix[] = "Msg#: ";
inline constexpr char kReceivedDatePrefix[] = "Download date: ";

// A line of the received-messages file that a body line may not be as it stands: after any
// ">", one of the file's own line beginnings.
bool needsReceivedEscape(QByteArrayView line);

} // namespace vl
