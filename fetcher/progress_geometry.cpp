/*
 * Computes the rectangles the progress bar paints, with no painting of its own. progressPercent
 * gives the share done, which continuousFill turns into one filled rectangle and segmentLayout
 * into margins, segments and a filled count.
 */
#include "progress_geometry.h"

#include <cmath>

namespace vl {

QRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

double progressPercent(double min, double max, double position)
{
    if (max == min)
        return 0;
    const double p = (position - min) / (max - min) * 100;
    // There is no upper limit here; continuousFill and segmentLayout each cap values above 100
    // themselves.
    return p < 0 ? 0 : p;
}

QRect continuousFill(const QRect& r, bool vertical, double percent)
{
    const int L = r.left(), T = r.top(), Rt = r.right() + 1, B = r.bottom() + 1;
    if (percent >= 100)
        return r;
    // nearbyint rounds in the default mode: to the nearest, halves to the even one.
    if (vertical)
        return rectFromEdges(L, B - static_cast<int>(std::nearbyint((B - T) * percent / 100)), Rt,
                             B);
    // Half of a 101-pixel bar is 50.5, which rounds to 50 pixels.
    return rectFromEdges(L, T, L + static_cast<int>(std::nearbyint((Rt - L) * percent / 100)), B);
}

SegmentLayout segmentLayout(const QRect& r, bool vertical, int numSegments, double percent)
{
    const int L = r.left(), T = r.top(), Rt = r.right() + 1, B = r.bottom() + 1;
    SegmentLayout s;
    s.numSegments = numSegments;
    const int c = vertical ? B - T : Rt - L;
    if (numSegments <= 0 || c <= 0)
        return s;
    int d = c / numSegments;
    // A 75-pixel bar asked for 20 segments gets 10 of 7 pixels instead of 20 of 3.
    if (c <= 80 && s.numSegments > 10) {
        s.numSegments = 10;
        d = c / 10;
    }
    // Fewer pixels than segments: no segment can be drawn; the bar shows its back colour.
    if (d <= 0)
        return s;
    // Leftover pixels become extra segments where they suffice: 100 pixels for 30 segments give
    // length 3, 10 left over, and so 33 segments.
    const int e = (c - d * s.numSegments) / d;
    if (e > 0)
        s.numSegments += e;
    const int n = s.numSegments;
    // With 75 pixels and 10 segments of 7, 5 remain: 2 before and 3 after. An even remainder makes
    // the end margin overlap the last segment by a pixel, so margins must be painted before
    // segments.
    const int g = (c - d * n) / 2;
    s.length = d;
    s.margin = g;
    // Rounded down: 59 % of 10 segments fills 5.
    s.filled = qMin(n, static_cast<int>(n * percent / 100));
    if (vertical) {
        s.startMargin = rectFromEdges(L, T, Rt, T + g);
        s.endMargin = rectFromEdges(L, B - (g + 1), Rt, B);
    } else {
        s.startMargin = rectFromEdges(L, T, L + g, B);
        s.endMargin = rectFromEdges(Rt - (g + 1), T, Rt, B);
    }
    for (int k = 1; k <= n; ++k)
        s.segments.append(vertical
                              ? rectFromEdges(L, T + g + (n - k) * d, Rt, T + g + (n - k + 1) * d)
                              : rectFromEdges(L + g + (k - 1) * d, T, L + g + k * d, B));
    return s;
}

} // namespace vl
