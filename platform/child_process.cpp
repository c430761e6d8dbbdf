#include "child_process.h"

#include "termination.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vl {

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

void dieWithParent(pid_t parent) noexcept
{
    // SIGKILL: a child that ignores SIGTERM (or hangs in it) must not outlive the program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above; the child then belongs to another.
    if (::getppid() != parent)
        ::_exit(127);
}

void stopChild(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

StopOnTermination::StopOnTermination(QProcess& process)
    : process_(process),
      allowed_(terminationRequested() ? QDeadlineTimer(kEndingRunMs) : QDeadlineTimer(0))
{
}

void StopOnTermination::poll()
{
    if (killed_ || process_.state() == QProcess::NotRunning)
        return;
    if (!terminated_) {
        if (!terminationRequested() || !allowed_.hasExpired())
            return;
        process_.terminate();
        terminated_ = true;
        killAt_.setRemainingTime(kChildStopGraceMs);
        return;
    }
    if (killAt_.hasExpired()) {
        process_.kill();
        killed_ = true;
    }
}

} // namespace vl
