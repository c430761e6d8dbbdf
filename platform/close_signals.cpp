#include "close_signals.h"

#include "termination.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vl {
namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousInt;

// Async-signal-safe: the request to end is set at once (a wait that does not run the event loop
// sees it too), then one byte is written for the event loop; errno is kept.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    requestTermination();
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

CloseSignals::CloseSignals(std::function<void()> closeRequested,
                           std::function<void()> sessionEnding, QObject* parent)
    : QObject(parent), closeRequested_(std::move(closeRequested)),
      sessionEnding_(std::move(sessionEnding))
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &CloseSignals::commitData,
                Qt::DirectConnection);
    }
    if (pipeFds[0] != -1 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
}

CloseSignals::~CloseSignals()
{
    if (!notifier_)
        return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void CloseSignals::readSignal()
{
    char bytes[16];
    bool any = false;
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && closeRequested_)
        closeRequested_();
}

void CloseSignals::commitData(QSessionManager& manager)
{
    // The session may end: nothing is cancelled here.
    Q_UNUSED(manager);
    if (sessionEnding_)
        sessionEnding_();
}

} // namespace vl
