#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vl {

// The TLS tunnel to the news server: Stunnel, started once at the first activation and ended
// when the client closes. Its configuration must keep it in the foreground, so that it stays our
// child and can be ended; its output goes to the null device.
class StunnelTunnel
{
public:
    enum class StartResult
    {
        Running,
        FailedToStart, // the program could not be run
        ExitedAtOnce,  // it ended within the wait: a bad configuration or a port in use
    };

    StunnelTunnel() = default;
    StunnelTunnel(const StunnelTunnel&) = delete;
    StunnelTunnel& operator=(const StunnelTunnel&) = delete;
    ~StunnelTunnel(); // stops a running tunnel: it is never left behind

    // Starts program with the configuration file as its one argument in workingFolder and waits
    // up to waitMs for it, keeping the window painted; a tunnel still running then is up.
    StartResult start(const QString& program, const QString& configFile,
                      const QString& workingFolder, int waitMs);

    // SIGTERM, then SIGKILL when it has not ended after graceMs. Nothing when none runs.
    void stop(int graceMs = 2000);

    bool running() const;
    qint64 processId() const;

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace vl
