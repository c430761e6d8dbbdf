/*
 * Shows a status text in a coloured label that takes the progress bar's place, and brings the bar
 * back when the label is hidden. A null label makes either call do nothing; a null bar is skipped.
 */
#include "status_panel.h"

#include "colour.h"

#include <QLabel>

namespace vl {

namespace {

// Blue is the high byte and red the low one, so 0x800000 is navy, not maroon.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kNavy = 0x800000;
constexpr std::uint32_t kYellow = 0x00FFFF;

void colourPanel(QLabel* panel, std::uint32_t background)
{
    panel->setStyleSheet(QStringLiteral("QLabel#%1 { background-color: %2; color: %3; }")
                             .arg(panel->objectName(), colourFromBgr(background).name(),
                                  colourFromBgr(kYellow).name()));
}

} // namespace

void showStatusText(QLabel* panel, QWidget* progressBar, const QString& text, StatusColour colour)
{
    if (!panel)
        return;
    if (progressBar)
        progressBar->hide();
    colourPanel(panel, colour == StatusColour::Success ? kNavy : kRed);
    panel->setText(text);
    panel->show();
    panel->raise();
    // Paints at once, so the text appears even if the caller does not return to the event loop
    // soon.
    panel->repaint();
}

void hideStatusPanel(QLabel* panel, QWidget* progressBar)
{
    if (!panel)
        return;
    panel->hide();
    colourPanel(panel, kRed);
    if (progressBar)
        progressBar->show();
}

} // namespace vl
