#pragma once

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <sys/types.h>

class QProcess;

namespace vl {

// The environment of every child: the program's own, with LC_ALL=C and LANGUAGE unset, because
// outputs are matched against English phrases.
QProcessEnvironment childEnvironment();

// For the child between fork and exec (async-signal-safe): it is killed when the program ends,
// however the program ends, and it ends at once when parent has already gone.
void dieWithParent(pid_t parent) noexcept;

// How long a child told to stop has before it is killed.
inline constexpr int kChildStopGraceMs = 2000;

// SIGTERM, then SIGKILL when the child has not ended after graceMs; returns once it has ended.
void stopChild(QProcess& process, int graceMs = kChildStopGraceMs);

// Stops a child that is waited for once the program is asked to end: SIGTERM at once, SIGKILL
// after kChildStopGraceMs. A child started after the request (one of the close handling's own
// runs) first gets kEndingRunMs to end by itself, so that no wait outlasts the request for long.
class StopOnTermination
{
public:
    static constexpr int kEndingRunMs = 5000;

    explicit StopOnTermination(QProcess& process);
    // Called while the child is waited for.
    void poll();
    // The child was told to stop.
    bool stopped() const { return terminated_; }

private:
    QProcess& process_;
    QDeadlineTimer allowed_;
    QDeadlineTimer killAt_;
    bool terminated_ = false;
    bool killed_ = false;
};

} // namespace vl
