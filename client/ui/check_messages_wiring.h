#pragma once

#include "news/check_messages.h"
#include "news/hsub.h"

#include <QObject>

namespace vl {

class ParamsPanelWiring;
class TForm1;
class WindowLifecycle;

// "Check for Messages" on the main window: the button's handler and the check's view of the
// window's controls.
class CheckMessagesWiring final : public QObject, private CheckView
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

    // CheckView
    void setCheckCaption(const QString& caption) override;
    void showServerHigh(std::int64_t serverHigh) override;
    std::int64_t watermark() const override;
    void setWatermark(std::int64_t watermark) override;
    void saveRunStart(std::int64_t watermark, std::int64_t serverHigh) override;
    void showProgress(int value, int maximum) override;
    void setProgress(int value) override;
    void showProgressLabel(const QString& text) override;
    void hideProgress() override;
    void clearStatusText() override;
    void showStatus(const QString& text, bool success) override;
    void hideStatus() override;
    void appendWorkAreaLines(const QStringList& lines) override;
    void notice(const QString& text) override;
    void processEvents() override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanelWiring& params_;
    Clock clock_ = [] { return QDateTime::currentDateTime(); };
};

inline constexpr char kNoConnectionRestart[] = "No connection - Restart!";

} // namespace vl
