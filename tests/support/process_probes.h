#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <csignal>

namespace vl::test {

// True once the process catches the signal: its handler is in place, so sending the signal no
// longer ends the process outright.
inline bool catchesSignal(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && ((mask >> (signalNumber - 1)) & 1) != 0;
        }
    }
    return false;
}

// Waits, while the process runs, until it catches the signal; false when it ended or the time ran
// out first.
inline bool waitUntilCatches(const QProcess& process, int signalNumber, int timeoutMs)
{
    for (QDeadlineTimer deadline(timeoutMs); process.state() == QProcess::Running;
         QThread::msleep(10)) {
        if (catchesSignal(process.processId(), signalNumber))
            return true;
        if (deadline.hasExpired())
            return false;
    }
    return false;
}

// True while a process with this id exists (and is not a zombie left to its parent).
inline bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // A zombie still answers kill(0); its state letter in /proc tells it apart.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

} // namespace vl::test
