#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vl {

// The log of checks and downloads, "System/log.txt": time-stamped lines with CR LF line ends.
// A run loads the file once, collects its lines in memory and writes the file once at its end,
// atomically, so a failed or interrupted write never leaves it half-written. The lines already in
// the file are kept byte for byte.
class MessageLog
{
public:
    // Reads the file as it stands; a missing file counts as empty (the next save creates it).
    // False, with the reason in error, when it exists but cannot be read.
    bool load(const QString& path, QString& error);
    void append(std::string_view line);
    void append(const QByteArray& line) { append(std::string_view(line.constData(), line.size())); }
    // Writes the old contents followed by the new lines (a file without a final line end gets
    // one first). False, with the reason in error, when the file cannot be written; the old file
    // is then left unchanged.
    bool save(QString& error) const;

    // The lines appended since load, each with its CR LF.
    const QByteArray& added() const { return added_; }

private:
    QString path_;
    QByteArray existing_;
    QByteArray added_;
};

using Clock = std::function<QDateTime()>;

// "hh:nn:ss mm/dd/yyyy" in local time.
QByteArray logTimeStamp(const QDateTime& time);

namespace logline {

QByteArray checkPressed(const QDateTime& time);
QByteArray checkEnded(const QDateTime& time);
QByteArray watermark(std::int64_t serverHigh, std::int64_t localWatermark);
// subject is the trimmed subject; only its first 48 characters are written.
QByteArray checkTooLarge(std::int64_t number, std::string_view subject, std::int64_t lines);
QByteArray match(std::int64_t number, std::string_view subject, std::string_view date);

// The download's lines; caption is the download button's caption at the start of the run.
QByteArray downloadPressed(const QDateTime& time, const QString& caption);
QByteArray downloadEnded(const QDateTime& time, const QString& caption);
QByteArray downloadTooLarge(std::int64_t number, std::string_view subject, std::int64_t lines);
QByteArray downloadCanceled(const QDateTime& time);
QByteArray downloadFailed(const QDateTime& time, const QString& reason);
inline constexpr char kMessagesFound[] = "  Messages found on server";
inline constexpr char kNoMessagesFound[] = "  No messages found on server";
// The first line a completed download adds to the received-messages file:
// "Download date: mm/dd/yyyy hh:nn:ss".
QByteArray receivedDate(const QDateTime& time);

} // namespace logline

} // namespace vl
