#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vl {

// The TLS tunnel to the news server: Stunnel, started once at the first activation and ended
// when the client closes. Its configuration must keep it in the foreground, so that it stays our
// child and can be ended; what it prints goes to a log file of its own, rewritten at each start,
// from which a failed connection names the reason. The process lives in the slot the client
// state keeps for it (a QProcess that is destroyed kills its child, and the child dies with the
// program too, so none is left).

enum class StunnelStart
{
    Running,
    FailedToStart, // the program could not be run
    ExitedAtOnce,  // it ended within the wait: a bad configuration or a port in use
};

// P + "Stunnel/stunnel.log".
QString stunnelLogFile(const QString& programFolder);

// Starts program with the configuration file as its one argument in workingFolder, its output
// and error into logFile, and waits up to waitMs for it, keeping the window painted; a tunnel
// still running then (or when the program is asked to end meanwhile) is up and is kept in
// process. A tunnel already there is stopped first.
StunnelStart startStunnel(std::unique_ptr<QProcess>& process, const QString& program,
                          const QString& configFile, const QString& workingFolder, int waitMs,
                          const QString& logFile);

// SIGTERM, then SIGKILL when it has not ended after graceMs; the slot is emptied. Nothing when
// none runs.
void stopStunnel(std::unique_ptr<QProcess>& process, int graceMs = 2000);

// Why the tunnel failed, as its log tells it: the last warning or error and the lines that lead
// to it (at most three, without time stamps and levels, each cut to a readable length). Empty
// when the log holds no warning or error, or cannot be read.
QStringList stunnelFailureLines(const QString& logFile);

// The reason for a notice: "Stunnel: " and those lines, one per line; empty without any.
QString stunnelFailureReason(const QString& logFile);

} // namespace vl
