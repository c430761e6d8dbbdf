/*
 * Builds the text of the check and download log and keeps it in memory between one read and one
 * write of the file. load sets the path and fetches the old bytes, append collects finished lines,
 * and save joins the two. The logline functions only format: they return a line without its line
 * end, which append adds. load therefore comes first, since it also empties the collected lines.
 */
#include "news/message_log.h"

#include "save_file.h"

#include <QFile>

namespace vl {
namespace {

constexpr std::size_t kLoggedSubjectLength = 48;

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray subject48(std::string_view subject)
{
    // substr stops at the end of the text, so a subject shorter than 48 characters is taken whole.
    return bytes(subject.substr(0, kLoggedSubjectLength));
}

} // namespace

bool MessageLog::load(const QString& path, QString& error)
{
    path_ = path;
    existing_.clear();
    added_.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        return false;
    }
    existing_ = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        // A read that fails midway may have delivered part of the file; that part is dropped.
        existing_.clear();
        return false;
    }
    return true;
}

void MessageLog::append(std::string_view line)
{
    added_.append(line.data(), qsizetype(line.size()));
    added_.append("\r\n");
}

bool MessageLog::save(QString& error) const
{
    // Old text "a" and new line "b" give "a", CR LF, "b", CR LF; without this the two would run
    // together. An empty file needs no separator.
    const bool needsLineEnd =
        !existing_.isEmpty() && !existing_.endsWith('\n') && !existing_.endsWith('\r');
    const SaveResult saved =
        saveFile(path_, existing_ + (needsLineEnd ? QByteArray("\r\n") : QByteArray()) + added_);
    if (!saved)
        error = saved.error;
    return saved.ok;
}

QByteArray logTimeStamp(const QDateTime& time)
{
    // MM is the month and mm the minutes; hh counts to 23, as the format has no AM/PM mark.
    return time.toLocalTime().toString(QStringLiteral("hh:mm:ss MM/dd/yyyy")).toLatin1();
}

namespace logline {

QByteArray checkPressed(const QDateTime& time)
{
    return logTimeStamp(time) + " 'Check for Messages' pressed.";
}

QByteArray checkEnded(const QDateTime& time)
{
    return logTimeStamp(time) + " 'Check for Messages' ended.";
}

QByteArray watermark(std::int64_t serverHigh, std::int64_t localWatermark)
{
    return "  Water Mark: Server WM: " + QByteArray::number(serverHigh) +
           ", Local WM: " + QByteArray::number(localWatermark);
}

QByteArray checkTooLarge(std::int64_t number, std::string_view subject, std::int64_t lines)
{
    return "  Message too large - skipped: Msg# = " + QByteArray::number(number) +
           ", Subject = " + subject48(subject) + ", Lines = " + QByteArray::number(lines);
}

QByteArray match(std::int64_t number, std::string_view subject, std::string_view date)
{
    return "  Msg# = " + QByteArray::number(number) + ", Subject = " + subject48(subject) +
           ", Date = " + bytes(date);
}

QByteArray downloadPressed(const QDateTime& time, const QString& caption)
{
    return logTimeStamp(time) + " '" + caption.toLatin1() + "' pressed.";
}

QByteArray downloadEnded(const QDateTime& time, const QString& caption)
{
    return logTimeStamp(time) + " '" + caption.toLatin1() + "' ended.";
}

QByteArray downloadTooLarge(std::int64_t number, std::string_view subject, std::int64_t lines)
{
    return "  User defined message length too large and skipped: Msg# = " +
           QByteArray::number(number) + ", Subject = " + subject48(subject) +
           ", Lines = " + QByteArray::number(lines);
}

QByteArray downloadCanceled(const QDateTime& time)
{
    return logTimeStamp(time) + " Download canceled";
}

QByteArray downloadFailed(const QDateTime& time, const QString& reason)
{
    // Each CR and each LF becomes its own space, so a CR LF pair leaves two.
    QByteArray text = reason.toLatin1();
    // One log line, whatever the reason says.
    text.replace('\r', ' ').replace('\n', ' ');
    return logTimeStamp(time) + " Download failed: " + text;
}

QByteArray receivedDate(const QDateTime& time)
{
    // Date before time here, the reverse of logTimeStamp.
    return "Download date: " +
           time.toLocalTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")).toLatin1();
}

} // namespace logline

} // namespace vl
