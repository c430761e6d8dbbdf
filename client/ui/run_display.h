#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>

class QPushButton;

namespace vl {

class TForm1;

// How a check or a download shows its progress and state on the main window: the status panel
// with its bar and label, the watermark field and labels, the notices. Shared by both runs.
namespace rundisplay {

// The run's button caption, repainted at once.
void setCaption(QPushButton* button, const QString& caption);
void showServerHigh(TForm1& form, std::int64_t serverHigh);
std::int64_t watermark(const TForm1& form);
// "High WM" and the "Last WM: " label.
void setWatermark(TForm1& form, std::int64_t watermark);
void saveRunStart(TForm1& form, std::int64_t watermark, std::int64_t serverHigh);
void showProgress(TForm1& form, int value, int maximum);
void setProgress(TForm1& form, int value);
void showProgressLabel(TForm1& form, const QString& text);
void hideProgress(TForm1& form);
void clearStatusText(TForm1& form);
void showStatus(TForm1& form, const QString& text, bool success);
void hideStatus(TForm1& form);
// The modal box with one button.
void notice(TForm1& form, const QString& text);
// In an offline start a run only says so: the status panel stays red with "No connection -
// Restart!" and the grid's selection is cleared. True when that was the case.
bool refuseOfflineStart(TForm1& form);
// The red status panel with text instead of the bar, and no row of the grid selected.
void showOfflineStatus(TForm1& form, const QString& text);
void clearGridSelection(TForm1& form);

} // namespace rundisplay

inline constexpr char kNoConnectionRestart[] = "No connection - Restart!";

// A check's or a download's view of the main window (View is CheckView or one derived from it):
// every call a run shares, over the functions above; captionButton is the run's button.
template <typename View> class FormRunView : public View
{
public:
    FormRunView(TForm1& form, QPushButton* captionButton)
        : runForm_(form), captionButton_(captionButton)
    {
    }

    void setCheckCaption(const QString& caption) override
    {
        rundisplay::setCaption(captionButton_, caption);
    }
    void showServerHigh(std::int64_t serverHigh) override
    {
        rundisplay::showServerHigh(runForm_, serverHigh);
    }
    std::int64_t watermark() const override { return rundisplay::watermark(runForm_); }
    void setWatermark(std::int64_t watermark) override
    {
        rundisplay::setWatermark(runForm_, watermark);
    }
    void saveRunStart(std::int64_t watermark, std::int64_t serverHigh) override
    {
        rundisplay::saveRunStart(runForm_, watermark, serverHigh);
    }
    void showProgress(int value, int maximum) override
    {
        rundisplay::showProgress(runForm_, value, maximum);
    }
    void setProgress(int value) override { rundisplay::setProgress(runForm_, value); }
    void showProgressLabel(const QString& text) override
    {
        rundisplay::showProgressLabel(runForm_, text);
    }
    void hideProgress() override { rundisplay::hideProgress(runForm_); }
    void clearStatusText() override { rundisplay::clearStatusText(runForm_); }
    void showStatus(const QString& text, bool success) override
    {
        rundisplay::showStatus(runForm_, text, success);
    }
    void hideStatus() override { rundisplay::hideStatus(runForm_); }
    void notice(const QString& text) override { rundisplay::notice(runForm_, text); }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    TForm1& runForm_;
    QPushButton* captionButton_;
};

} // namespace vl
