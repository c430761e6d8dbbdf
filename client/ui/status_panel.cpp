/*
 * Switches between a status text and a progress bar: showing the text hides the bar and hiding it
 * brings the bar back. With a null panel both calls leave everything as it was.
 */
#include "ui/status_panel.h"

#include "colour.h"
#include "ui/client_style.h"
#include "ui/design_colours.h"

#include <QLabel>

namespace vl {

namespace {

// The style rule selects by object name, so the panel needs its name before the first call.
void colourPanel(QLabel* panel, std::uint32_t background)
{
    setStyleSheetIfChanged(
        *panel, QStringLiteral("QLabel#%1 { background-color: %2; color: %3; }")
                    .arg(panel->objectName(), cssColour(background), cssColour(design::Yellow)));
}

} // namespace

void showStatusText(QLabel* panel, QWidget* progressBar, const QString& text, StatusColour colour)
{
    if (!panel)
        return;
    if (progressBar)
        progressBar->hide();
    colourPanel(panel, colour == StatusColour::Success ? design::Navy : design::Red);
    panel->setText(text);
    panel->show();
    panel->raise();
    panel->repaint();
}

void hideStatusPanel(QLabel* panel, QWidget* progressBar)
{
    if (!panel)
        return;
    panel->hide();
    colourPanel(panel, design::Red);
    if (progressBar)
        progressBar->show();
}

} // namespace vl
