#include "news/stunnel_tunnel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace vl {

namespace {
// Waits for the process to end, at most ms, keeping the window alive; true when it ended.
bool waitForEnd(QProcess& process, int ms)
{
    QDeadlineTimer deadline(ms);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(
            static_cast<int>(qBound(qint64(0), deadline.remainingTime(), qint64(10))));
    }
    return true;
}
} // namespace

StunnelStart startStunnel(std::unique_ptr<QProcess>& slot, const QString& program,
                          const QString& configFile, const QString& workingFolder, int waitMs)
{
    stopStunnel(slot);
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({configFile});
    process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    process->setProcessEnvironment(env);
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
    if (slot->state() != QProcess::NotRunning) {
        slot->terminate();
        if (!slot->waitForFinished(graceMs)) {
            slot->kill();
            slot->waitForFinished(graceMs);
        }
    }
    slot.reset();
}

} // namespace vl
