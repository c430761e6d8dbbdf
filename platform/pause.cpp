#include "pause.h"

#include "termination.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <utility>

namespace vl {
namespace {

PauseInput& currentInput()
{
    static PauseInput input = PauseInput::Held;
    return input;
}

// A request to end cuts the pause short: a "stunneldelay=" of days must not hold the program.
void defaultPause(int milliseconds)
{
    const QEventLoop::ProcessEventsFlags flags = currentInput() == PauseInput::Delivered
                                                     ? QEventLoop::AllEvents
                                                     : QEventLoop::ExcludeUserInputEvents;
    QDeadlineTimer deadline(milliseconds);
    do {
        if (terminationRequested())
            return;
        QCoreApplication::processEvents(flags, 10);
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

void pause(int milliseconds, PauseInput input)
{
    // A box's wait may run inside a pause's (a timer's work), and the other way round.
    const PauseInput outer = std::exchange(currentInput(), input);
    current()(milliseconds < 0 ? 0 : milliseconds);
    currentInput() = outer;
}

PauseFunction setPauseFunction(PauseFunction replacement)
{
    PauseFunction previous = current();
    current() = replacement ? std::move(replacement) : PauseFunction(defaultPause);
    return previous;
}

} // namespace vl
