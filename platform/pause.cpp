#include "pause.h"

#include "termination.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace vl {
namespace {

// A request to end cuts the pause short: a "stunneldelay=" of days must not hold the program.
void defaultPause(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    do {
        if (terminationRequested())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 10)));
    } while (!deadline.hasExpired());
}

PauseFunction& current()
{
    static PauseFunction function = defaultPause;
    return function;
}

} // namespace

void pause(int milliseconds)
{
    current()(milliseconds < 0 ? 0 : milliseconds);
}

PauseFunction setPauseFunction(PauseFunction replacement)
{
    PauseFunction previous = current();
    current() = replacement ? std::move(replacement) : PauseFunction(defaultPause);
    return previous;
}

} // namespace vl
