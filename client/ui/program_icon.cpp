/*
 * Draws the program's icon with vector shapes, once for each listed size, and collects the pixmaps
 * in one QIcon.
 */
#include "ui/program_icon.h"

#include "colour.h"
#include "ui/design_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vl {
namespace {

// A navy envelope on the yellow of the work area, its flap drawn as a "V".
QPixmap drawIcon(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the icon but is at least 1 pixel wide, and the body is inset by it so the
    // outline is not cut off. At side 32 the pen is 2 and the body is 28 by 19.2.
    const qreal pen = qMax(1.0, side / 16.0);
    const QRectF body(pen, side * 0.2, side - 2 * pen, side * 0.6);
    painter.setPen(QPen(colourFromBgr(design::Navy), pen));
    painter.setBrush(colourFromBgr(design::WorkBackground));
    painter.drawRoundedRect(body, pen, pen);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.62);
    flap.lineTo(body.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(side));
    return icon;
}

} // namespace vl
