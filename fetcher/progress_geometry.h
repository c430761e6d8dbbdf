#pragma once

#include <QList>
#include <QRect>

namespace vl {

// The arithmetic of the step progress bar, apart from its drawing. R is the area inside the
// frames; rectangles exclude their right and bottom edges as QRect's right()/bottom() do not,
// so they are built from (left, top, right, bottom) with rectFromEdges.

QRect rectFromEdges(int left, int top, int right, int bottom);

// (Position - Min) / (Max - Min) x 100; 0 when Max equals Min, and never below 0.
double progressPercent(double min, double max, double position);

// The filled part of the continuous drawing: all of R from 100 % on, otherwise a part along the
// bar's length (from the bottom when vertical), rounded to the nearest pixel, halves to the even
// one.
QRect continuousFill(const QRect& r, bool vertical, double percent);

struct SegmentLayout
{
    int numSegments = 0;   // possibly changed from the one asked for; the bar keeps it
    int length = 0;        // d, 0 when the bar is too short for its segments
    int margin = 0;        // g, at the start of the bar; the other end gets g + 1
    int filled = 0;        // segments drawn in the bar colour
    QRect startMargin;     // filled with the back colour
    QRect endMargin;       // filled with the back colour
    QList<QRect> segments; // segment 1 first (the bottom one when vertical)
};

SegmentLayout segmentLayout(const QRect& r, bool vertical, int numSegments, double percent);

} // namespace vl
