/*
 * Runs one child process at a time and treats it as up once it has outlived a start-up wait.
 * start() ends any earlier process first, and the object takes ownership only after the wait.
 * stop() ends the child and is also called by the destructor.
 */
#include "stunnel_tunnel.h"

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
        // Waits in slices of at most 10 ms so that window events are handled in between; with 4 ms
        // left, the slice is 4 ms.
        process.waitForFinished(
            static_cast<int>(qBound(qint64(0), deadline.remainingTime(), qint64(10))));
    }
    return true;
}
} // namespace

StunnelTunnel::~StunnelTunnel()
{
    stop();
}

StunnelTunnel::StartResult StunnelTunnel::start(const QString& program, const QString& configFile,
                                                const QString& workingFolder, int waitMs)
{
    stop();
    // Kept local until it has survived the wait: meanwhile running() is false and processId() is
    // 0, and an early return discards the process.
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
        return StartResult::FailedToStart;
    // Any end within the wait counts as a failure, even one with exit code 0.
    if (waitForEnd(*process, waitMs))
        return StartResult::ExitedAtOnce;
    process_ = std::move(process);
    return StartResult::Running;
}

// Blocks the caller for up to twice graceMs, 4 seconds by default, when the process ignores the
// first signal.
void StunnelTunnel::stop(int graceMs)
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(graceMs)) {
            process_->kill();
            process_->waitForFinished(graceMs);
        }
    }
    process_.reset();
}

bool StunnelTunnel::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 StunnelTunnel::processId() const
{
    return process_ ? process_->processId() : 0;
}

} // namespace vl
