/*
 * Draws one-pixel straight lines as filled rectangles, without touching the painter's pen; a
 * slanted line draws nothing.
 */
#include "pixel_lines.h"

#include <algorithm>

namespace vl {

void drawPixelLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour)
{
    if (from == to)
        return;
    if (from.y() == to.y()) {
        // Going from x = 5 to x = 2 fills 3 to 5: the start is painted and the end left out in
        // either direction.
        const int first = from.x() < to.x() ? from.x() : to.x() + 1;
        const int last = from.x() < to.x() ? to.x() - 1 : from.x();
        painter.fillRect(QRect(first, from.y(), last - first + 1, 1), colour);
    } else if (from.x() == to.x()) {
        const int first = from.y() < to.y() ? from.y() : to.y() + 1;
        const int last = from.y() < to.y() ? to.y() - 1 : from.y();
        painter.fillRect(QRect(from.x(), first, 1, last - first + 1), colour);
    }
}

} // namespace vl
