#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vl {

// The status panel: short state texts in yellow, on red while working and for failures or
// "nothing found", on navy for success.
enum class StatusColour
{
    Working, // red
    Success, // navy
};

// Hides the progress bar, colours the panel, sets the text, shows the panel and paints it at
// once, so that the text is visible during the pause or blocking work that follows.
void showStatusText(QLabel* panel, QWidget* progressBar, const QString& text,
                    StatusColour colour = StatusColour::Working);

// Hides the panel and leaves it red with the progress bar shown, ready for a progress display.
void hideStatusPanel(QLabel* panel, QWidget* progressBar);

} // namespace vl
