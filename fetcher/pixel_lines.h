#pragma once

#include <QColor>
#include <QPainter>
#include <QPoint>

namespace vl {

// A one-pixel horizontal or vertical line from one point toward another, the end point left
// out: the way the drawn controls were designed.
void drawPixelLine(QPainter& painter, QPoint from, QPoint to, const QColor& colour);

} // namespace vl
