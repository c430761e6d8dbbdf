#include "news/stunnel_tunnel.h"

#include "child_process.h"
#include "termination.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <unistd.h>

namespace vl {

namespace {

// Waits for the process to end, at most ms, keeping the window alive; true when it ended. A
// request to end stops the wait: the close handling then stops the tunnel.
bool waitForEnd(QProcess& process, int ms)
{
    QDeadlineTimer deadline(ms);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || terminationRequested())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(
            static_cast<int>(qBound(qint64(0), deadline.remainingTime(), qint64(10))));
    }
    return true;
}

// The log is rewritten at each start but grows with every connection: only its end is read.
constexpr qint64 kLogTailBytes = 64 * 1024;
constexpr int kReasonLines = 3;
constexpr qsizetype kReasonLineLength = 200;

struct LogLine
{
    int level; // syslog's: 3 error, 4 warning, 5 notice, 7 debug
    QString text;
};

// Stunnel writes "2024.01.02 03:04:05 LOG4[0]: text" once its configuration is read, and
// "[!] text" (error), "[.] text" (notice) or "[ ] text" (debug) before.
LogLine parseLogLine(const QString& line)
{
    static const QRegularExpression logged(QStringLiteral(
        "^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2} LOG(\\d)\\[[^\\]]*\\]: (.*)$"));
    const QRegularExpressionMatch match = logged.match(line);
    if (match.hasMatch())
        return {match.captured(1).toInt(), match.captured(2)};
    if (line.startsWith(QLatin1String("[!] ")))
        return {3, line.mid(4)};
    if (line.startsWith(QLatin1String("[.] ")))
        return {5, line.mid(4)};
    return {7, line};
}

// The text comes partly from the server (its certificate's names): no control characters, and a
// length that fits a box.
QString cleaned(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    text = text.trimmed();
    if (text.size() > kReasonLineLength)
        text = text.left(kReasonLineLength - 3) + QStringLiteral("...");
    return text;
}

} // namespace

QString stunnelLogFile(const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Stunnel/stunnel.log");
}

StunnelStart startStunnel(std::unique_ptr<QProcess>& slot, const QString& program,
                          const QString& configFile, const QString& workingFolder, int waitMs,
                          const QString& logFile)
{
    stopStunnel(slot);
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({configFile});
    process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    // In the foreground Stunnel logs to standard error whatever its "output" says.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile,
                                   QIODevice::Truncate);
    process->setProcessEnvironment(childEnvironment());
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] { dieWithParent(parent); });
    process->start();
    if (!process->waitForStarted())
        return StunnelStart::FailedToStart;
    if (waitForEnd(*process, waitMs))
        return StunnelStart::ExitedAtOnce;
    slot = std::move(process);
    return StunnelStart::Running;
}

void stopStunnel(std::unique_ptr<QProcess>& slot, int graceMs)
{
    if (!slot)
        return;
    stopChild(*slot, graceMs);
    slot.reset();
}

QStringList stunnelFailureLines(const QString& logFile)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const bool tail = file.size() > kLogTailBytes;
    if (tail)
        file.seek(file.size() - kLogTailBytes);
    QList<QByteArray> raws = file.readAll().split('\n');
    if (tail && !raws.isEmpty())
        raws.removeFirst(); // begins inside a line
    QList<LogLine> shown;   // notices, warnings and errors, in order
    for (const QByteArray& raw : raws) {
        LogLine line = parseLogLine(QString::fromLocal8Bit(raw).trimmed());
        if (line.level <= 5 && !line.text.isEmpty())
            shown.append(std::move(line));
    }
    qsizetype last = shown.size() - 1;
    while (last >= 0 && shown[last].level > 4)
        --last;
    QStringList lines;
    for (qsizetype i = qMax<qsizetype>(0, last - kReasonLines + 1); i <= last; ++i)
        lines.append(cleaned(shown[i].text));
    return lines;
}

QString stunnelFailureReason(const QString& logFile)
{
    const QStringList lines = stunnelFailureLines(logFile);
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Stunnel: ") + lines.join(QLatin1Char('\r'));
}

} // namespace vl
