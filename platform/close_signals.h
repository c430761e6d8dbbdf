#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;
class QSessionManager;

namespace vl {

// Routes the ends that come from outside the window into the program's normal close handling:
// SIGTERM and SIGINT set the request to end (termination.h) at once, and reach the event loop
// through a self-pipe to call closeRequested (which closes the main window, so its close
// handling runs); the session manager's end-of-session
// query calls sessionEnding and is answered that the session may end.
// One instance at a time; it restores the previous signal handlers when destroyed.
class CloseSignals final : public QObject
{
    Q_OBJECT
public:
    CloseSignals(std::function<void()> closeRequested, std::function<void()> sessionEnding,
                 QObject* parent = nullptr);
    ~CloseSignals() override;

    bool isActive() const { return notifier_ != nullptr; }

private:
    void readSignal();
    void commitData(QSessionManager& manager);

    std::function<void()> closeRequested_;
    std::function<void()> sessionEnding_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vl
