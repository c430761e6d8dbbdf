#include "msgbox_style.h"

#include "colour.h"
#include "font_substitutions.h"

#include <QPalette>
#include <QWidget>

namespace vl {

QFont msgBoxFont(int pixelSize, bool bold)
{
    // The box is also made where no main program ran (pingrove's hidden box, tests): make sure
    // the designed Verdana maps onto a packaged font.
    static const bool substituted = [] {
        installFontSubstitutions();
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void paintSolid(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colourFromBgr(bgr));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, std::uint32_t bgr)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colourFromBgr(bgr));
    widget->setPalette(palette);
}

} // namespace vl
