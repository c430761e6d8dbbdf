#pragma once

#include <QString>
#include <cstdint>

namespace vl {

class TForm1;

// How a check or a download shows its progress and state on the main window: the status panel
// with its bar and label, the watermark field and labels, the notices. Shared by both runs.
namespace rundisplay {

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

} // namespace rundisplay

} // namespace vl
