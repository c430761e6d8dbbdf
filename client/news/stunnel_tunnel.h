#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vl {

// The TLS tunnel to the news server: Stunnel, started once at the first activation and ended
// when the client closes. Its configuration must keep it in the foreground, so that it stays our
// child and can be ended; its output goes to the null device. The process lives in the slot the
// client state keeps for it (a QProcess that is destroyed kills its child, so none is left).

enum class StunnelStart
{
    Running,
    FailedToStart, // the program could not be run
    ExitedAtOnce,  // it ended within the wait: a bad configuration or a port in use
};

// Starts program with the configuration file as its one argument in workingFolder and waits up
// to waitMs for it, keeping the window painted; a tunnel still running then is up and is kept in
// process. A tunnel already there is stopped first.
StunnelStart startStunnel(std::unique_ptr<QProcess>& process, const QString& program,
                          const QString& configFile, const QString& workingFolder, int waitMs);

// SIGTERM, then SIGKILL when it has not ended after graceMs; the slot is emptied. Nothing when
// none runs.
void stopStunnel(std::unique_ptr<QProcess>& process, int graceMs = 2000);

} // namespace vl
