#pragma once

#include "news/check_messages.h"
#include "news/hsub.h"
#include "ui/run_display.h"

#include <QObject>

namespace vl {

class ParamsPanelWiring;
class TForm1;
class WindowLifecycle;

// "Check for Messages" on the main window: the button's handler and the check's view of the
// window's controls.
class CheckMessagesWiring final : public QObject, private FormRunView<CheckView>
{
    Q_OBJECT
public:
    CheckMessagesWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params);

    // The log's time stamps; tests fix it.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    void GetHeadersOnlyClick();

private:
    void CheckHeadersOnly();
    bool ShowServerHigh(QString& error);

    // CheckView, beyond what every run shares
    void appendWorkAreaLines(const QStringList& lines) override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanelWiring& params_;
    Clock clock_ = [] { return QDateTime::currentDateTime(); };
};

// The group selection before a check or a download: the newsgroup name goes into the GROUP
// command as typed, so one with a control character is refused first.
bool selectGroupChecked(TForm1& form, WindowLifecycle& lifecycle, QString& error);

} // namespace vl
