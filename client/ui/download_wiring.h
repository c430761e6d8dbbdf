#pragma once

#include "news/download_messages.h"
#include "news/hsub.h"
#include "ui/run_display.h"

#include <QObject>

namespace vl {

class MessageGrid;
class ParamsPanelWiring;
class TForm1;
class WindowLifecycle;

// "Download Messages" on the main window: the button's handler, the cancel by a click on the
// progress bar, and the download's view of the window's controls and the grid.
class DownloadWiring final : public QObject, private FormRunView<DownloadView>
{
    Q_OBJECT
public:
    DownloadWiring(TForm1& form, WindowLifecycle& lifecycle, ParamsPanelWiring& params,
                   MessageGrid& grid);

    // The log's and the received-messages file's time stamps; tests fix it.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Articles in flight at once; tests make it small.
    void setPipelineWindow(std::size_t window) { window_ = window; }

    void GetHeadersClick();
    void ProgressBarClick();

    const DownloadResult& lastResult() const { return lastResult_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DownloadMessages();
    bool ShowServerHigh(QString& error);

    // CheckView, beyond what every run shares
    void appendWorkAreaLines(const QStringList& lines) override;
    // DownloadView
    QString runCaption() const override;
    bool gridHoldsMessages() const override;
    bool askYesNo(const QString& text) override;
    void clearGrid() override;
    void addGridRow(std::int64_t number, QLatin1String subject, QLatin1String date) override;
    void repaintGrid() override;
    void setGridEnabled(bool enabled) override;
    bool takeCancelRequest() override;
    void closeParamsPanel() override;
    void endDecryptOnly() override;

    TForm1& form_;
    WindowLifecycle& lifecycle_;
    ParamsPanelWiring& params_;
    MessageGrid& grid_;
    Clock clock_ = [] { return QDateTime::currentDateTime(); };
    std::size_t window_ = ArticlePipeline::kDefaultWindow;
    DownloadResult lastResult_;
};

} // namespace vl
