#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vl {

// The two records the client keeps when param.txt asks for them: the minted messages and the
// downloaded ones. Their windows are twins; what differs is told here.
enum class MessageRecord
{
    Sent,
    Received,
};

struct MessageRecordTexts
{
    QString caption;           // the window's caption
    QString file;              // under the program folder
    QString hint;              // the label under the record
    QString refusal;           // a double-click on a line that cannot start a transfer
    QString clearAllQuestion;  // asked with the box's default captions
    QString scrubQuestion;     // asked with "Yes" and "No"
    QString missingFileNotice; // a scrub of a file that is not there
};

const MessageRecordTexts& messageRecordTexts(MessageRecord record);
QString messageRecordPath(MessageRecord record); // P + the record's file

// The record's text with LF line ends, each line read by the text rule (UTF-8 where valid, else
// Latin-1: records of several downloads may differ), *latin1Lines (when given) telling which
// lines were Latin-1; nothing when the file does not exist or cannot be read.
std::optional<QString> loadMessageRecord(const QString& path,
                                         std::vector<bool>* latin1Lines = nullptr);

// "Clear All": the file is replaced by an empty one, atomically; false with the reason.
bool emptyMessageRecord(const QString& path, QString& error);

// Scrubs the file in place and leaves it there, empty; false when it is not empty afterwards.
bool scrubMessageRecord(const QString& path);

// What a double-click on line caretLine of the record's lines starts.
struct RecordTransfer
{
    enum Outcome
    {
        Transferred, // lines is the work area's new text, line by line
        Refused,     // the line cannot start a transfer: the record's refusal is shown
        NoLine,      // there is no such line (an empty record): nothing happens
    };
    Outcome outcome = NoLine;
    QStringList lines;
    int sourceLines = 0; // how many record lines, from the clicked one on, it took
};

// Sent: any line without "MESSAGE SENT:" starts a transfer, which runs to the line before the
// next "MESSAGE SENT:" line or to the end. Received: only a line with the armour's BEGIN line
// starts one, which runs through the first END line (the clicked line included) or to the end;
// its wrapped armour lines are joined again. Empty lines at the end are dropped.
RecordTransfer transferFromRecord(MessageRecord record, const QStringList& recordLines,
                                  int caretLine);

// Joins armour lines that a news path wrapped, in the data lines of each "-----BEGIN PGP
// MESSAGE-----" block only (the base64 lines after its header lines and the empty line, before
// the checksum line and the END line): working upwards, a non-empty line shorter than 64 characters is appended to
// the line above, so a run of pieces collapses into one line; the block's last data line is
// never joined, nor is anything joined onto an empty line. Every other line, a clear-signed
// message and what stands after the END line included, stays as it is. Linear in the text.
void rejoinWrappedArmourLines(QStringList& lines);

// Removes empty lines from the end.
void dropTrailingEmptyLines(QStringList& lines);

} // namespace vl
