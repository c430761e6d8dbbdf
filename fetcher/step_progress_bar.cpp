/*
 * Paints a progress bar with optional frames and text, and keeps the properties that shape it.
 * Appearance setters schedule a paint, while the range and position setters paint at once. Each
 * paint draws the frames from the outside in, every step returning the smaller rectangle left for
 * the next, then fills the rest as segments or as one continuous part using the progress_geometry
 * functions. The orientation follows the widget's size until setOrientation overrides it, and the
 * next resize decides it anew.
 */
#include "step_progress_bar.h"

#include "pixel_lines.h"
#include "progress_geometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace vl {
namespace {

// DrawFrameSides on all four sides: left and top in one colour, then right and bottom in the
// other, and the rectangle moved in by one pixel.
QRect drawFrameSides(QPainter& painter, const QRect& r, const QColor& leftTop,
                     const QColor& rightBottom)
{
    // QRect's right() and bottom() name the last pixel inside, so one is added to get the excluded
    // edges that rectFromEdges expects.
    const int L = r.left(), T = r.top(), Rt = r.right() + 1, B = r.bottom() + 1;
    drawPixelLine(painter, {L, T}, {L, B}, leftTop);
    drawPixelLine(painter, {L, T}, {Rt, T}, leftTop);
    // Drawn after the left and top lines, so the top right and bottom left corners take this
    // second colour.
    drawPixelLine(painter, {Rt - 1, T}, {Rt - 1, B}, rightBottom);
    drawPixelLine(painter, {L, B - 1}, {Rt, B - 1}, rightBottom);
    return rectFromEdges(L + 1, T + 1, Rt - 1, B - 1);
}

QRect drawFrames(QPainter& painter, QRect r, int count, const QColor& leftTop,
                 const QColor& rightBottom)
{
    // Each ring takes a pixel from every side: three rings on 200 x 24 leave 194 x 18.
    for (int i = 0; i < count; ++i)
        r = drawFrameSides(painter, r, leftTop, rightBottom);
    return r;
}

// Stores a changed value; the bar shows it at its next paint.
template <typename T, typename V> void assignAndUpdate(QWidget* widget, T& member, const V& value)
{
    // An unchanged value costs no paint; update() only schedules one, so several setters in a row
    // can share a single paint.
    if (member != value) {
        member = value;
        widget->update();
    }
}

} // namespace

TCustomStepProgressBar::TCustomStepProgressBar(QWidget* parent) : QWidget(parent)
{
    // Qt no longer erases the background before a paint, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 24);
}

void TCustomStepProgressBar::setBackColor(const QColor& c)
{
    assignAndUpdate(this, backColor_, c);
}
QColor TCustomStepProgressBar::barColor() const
{
    // Until a colour is set, the bar follows the palette's highlight colour, including later
    // palette changes.
    return barColor_.value_or(palette().color(QPalette::Highlight));
}
void TCustomStepProgressBar::setBarColor(const QColor& c)
{
    // Compared with the colour in effect: setting the very colour the palette supplies stores
    // nothing, and the bar goes on following the palette.
    if (barColor() != c) {
        barColor_ = c;
        update();
    }
}
void TCustomStepProgressBar::setSmooth(bool on)
{
    assignAndUpdate(this, smooth_, on);
}
void TCustomStepProgressBar::setBevelWidth(int w)
{
    assignAndUpdate(this, bevelWidth_, w);
}
QColor TCustomStepProgressBar::borderColor() const
{
    return borderColor_.value_or(palette().color(QPalette::Button));
}
void TCustomStepProgressBar::setBorderColor(const QColor& c)
{
    // As in setBarColor, a colour equal to the palette's leaves borderColor_ unset.
    if (borderColor() != c) {
        borderColor_ = c;
        update();
    }
}
void TCustomStepProgressBar::setBorderInner(TFrameStyle s)
{
    assignAndUpdate(this, borderInner_, s);
}
void TCustomStepProgressBar::setBorderOuter(TFrameStyle s)
{
    assignAndUpdate(this, borderOuter_, s);
}
void TCustomStepProgressBar::setBorderWidth(int w)
{
    // A negative width becomes 0, which DrawProgress takes as no border.
    assignAndUpdate(this, borderWidth_, qMax(0, w));
}
void TCustomStepProgressBar::setNumSegments(int n)
{
    // Limits the request to 1 to 100. Painting may replace the stored number by the one that fits,
    // so numSegments_ is not always what was last set here.
    assignAndUpdate(this, numSegments_, qBound(1, n, 100));
}
void TCustomStepProgressBar::setShowText(bool on)
{
    assignAndUpdate(this, showText_, on);
}
void TCustomStepProgressBar::setTextUnit(const QString& text)
{
    assignAndUpdate(this, textUnit_, text);
}
void TCustomStepProgressBar::setDecimals(int d)
{
    assignAndUpdate(this, decimals_, d);
}
void TCustomStepProgressBar::setFontColor(const QColor& c)
{
    assignAndUpdate(this, fontColor_, c);
}

TProgressBarOrientation TCustomStepProgressBar::orientation() const
{
    // A hidden widget hears of its new size only when shown; the orientation follows the bounds
    // all the same.
    if (orientedSize_ != size()) {
        // Remembering the size makes the bounds decide once per size, so an orientation set by
        // hand lasts while the size stays the same. A square counts as horizontal.
        orientedSize_ = size();
        orientation_ = width() < height() ? TProgressBarOrientation::pbVertical
                                          : TProgressBarOrientation::pbHorizontal;
    }
    return orientation_;
}

void TCustomStepProgressBar::setOrientation(TProgressBarOrientation o)
{
    // Brings the remembered size up to date first. Otherwise the next orientation() call would see
    // a new size and overwrite the value set here.
    orientation();
    if (orientation_ != o) {
        orientation_ = o;
        update();
    }
}

void TCustomStepProgressBar::setMin(double v)
{
    if (min_ == v)
        return;
    min_ = v;
    // Emitted after min_ is stored but before the repaint: receivers get the position, not the new
    // minimum, while the screen still shows the old state.
    FireChange();
    repaint();
}

void TCustomStepProgressBar::setMax(double v)
{
    if (max_ == v)
        return;
    max_ = v;
    repaint();
}

void TCustomStepProgressBar::setPosition(double v)
{
    if (position_ == v)
        return;
    position_ = v;
    // repaint() draws before returning, so a visible bar moves even while the caller is busy and
    // has not gone back to the event loop.
    repaint();
}

void TCustomStepProgressBar::FireChange()
{
    Q_EMIT changed(position_);
}

void TCustomStepProgressBar::OrientByBounds()
{
    // An invalid size never equals the widget's, which forces orientation() to decide again even
    // when it has already seen this size.
    orientedSize_ = QSize();
    orientation();
}

void TCustomStepProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OrientByBounds();
}

bool TCustomStepProgressBar::HandleHitTest(const QPoint& point) const
{
    // The last 12 pixels on the right do not count as part of the bar: at a width of 200, x from 0
    // to 187 hits and 188 to 199 misses.
    return rect().contains(point) && point.x() < width() - 12;
}

bool TCustomStepProgressBar::forwardToParent(QMouseEvent* event) const
{
    if (HandleHitTest(event->position().toPoint()))
        return false;
    // An ignored mouse event is offered by Qt to the parent widget; returning true tells the
    // handler to skip the base class call.
    event->ignore();
    return true;
}

void TCustomStepProgressBar::mousePressEvent(QMouseEvent* event)
{
    if (!forwardToParent(event))
        QWidget::mousePressEvent(event);
}
void TCustomStepProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!forwardToParent(event))
        QWidget::mouseReleaseEvent(event);
}
void TCustomStepProgressBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!forwardToParent(event))
        QWidget::mouseDoubleClickEvent(event);
}
void TCustomStepProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!forwardToParent(event))
        QWidget::mouseMoveEvent(event);
}

void TCustomStepProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawProgress(painter);
}

void TCustomStepProgressBar::DrawProgress(QPainter& painter)
{
    painter.setFont(font());
    QRect r = rect();
    // The order matters: each call returns the area inside its frame, and the next one draws
    // there.
    r = DrawFrameStyle(painter, r, borderOuter_);
    if (borderWidth_ > 0)
        r = drawFrames(painter, r, borderWidth_, borderColor(), borderColor());
    r = DrawFrameStyle(painter, r, borderInner_);
    const QString text = showText_ ? textUnit_ : QString();
    // With smooth_ set the bar is drawn in segments, otherwise as one continuous fill.
    if (smooth_)
        PaintSegmented(painter, r, text);
    else
        PaintContinuous(painter, r, text);
}

QRect TCustomStepProgressBar::DrawFrameStyle(QPainter& painter, const QRect& r,
                                             TFrameStyle style) const
{
    if (style == TFrameStyle::fsNone)
        return r;
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor text = pal.color(QPalette::ButtonText);
    const QColor light = pal.color(QPalette::Light);
    const QColor shadow = pal.color(QPalette::Dark);
    // DrawBevel: two rings, the outer first.
    if (style == TFrameStyle::fsRaised) {
        // Both rings together take two pixels from every side, leaving 196 x 20 of 200 x 24.
        const QRect inner = drawFrameSides(painter, r, face, text);
        return drawFrameSides(painter, inner, light, shadow);
    }
    // Reached by any style other than fsNone and fsRaised: the dark colours go to the left and
    // top, which makes the area look sunken.
    const QRect inner = drawFrameSides(painter, r, shadow, light);
    return drawFrameSides(painter, inner, text, face);
}

void TCustomStepProgressBar::PaintSegmented(QPainter& painter, const QRect& r, const QString& text)
{
    const bool vertical = orientation() == TProgressBarOrientation::pbVertical;
    const SegmentLayout s =
        segmentLayout(r, vertical, numSegments_, progressPercent(min_, max_, position_));
    // No segment fits, so the area is simply cleared and numSegments_ keeps its value for a later,
    // larger size.
    if (s.length == 0) {
        painter.fillRect(r, backColor_);
    } else {
        // The fitted number replaces the stored one and is the starting point of the next paint: a
        // 75-pixel bar set to 20 segments goes to 10 and still has 10 after growing to 200 pixels.
        numSegments_ = s.numSegments;
        painter.fillRect(s.startMargin, backColor_);
        painter.fillRect(s.endMargin, backColor_);
        for (int k = 0; k < s.segments.size(); ++k) {
            const QRect& seg = s.segments[k];
            // The back colour goes under the whole segment first, because the bar colour leaves a
            // one-pixel rim that shows as the gap between segments. A 7-pixel segment gets 5
            // coloured pixels; at 2 pixels or fewer nothing would remain inside the rim.
            painter.fillRect(seg, backColor_);
            if (k < s.filled && seg.width() > 2 && seg.height() > 2)
                painter.fillRect(seg.adjusted(1, 1, -1, -1), barColor());
        }
    }
    if (!text.isEmpty()) {
        const QFontMetrics fm(font());
        const int x = (r.right() + 1 - r.left()) / 2 - fm.horizontalAdvance(text) / 2;
        const int baseline = r.top() + (r.height() + fm.height()) / 2;
        painter.setPen(fontColor_);
        painter.drawText(x, baseline, text);
    }
}

void TCustomStepProgressBar::PaintContinuous(QPainter& painter, const QRect& r,
                                             const QString& text) const
{
    const bool vertical = orientation() == TProgressBarOrientation::pbVertical;
    const QRect f = continuousFill(r, vertical, progressPercent(min_, max_, position_));
    // The part of r not covered by f: above it when vertical, to its right otherwise. At 0 % it is
    // all of r, and from 100 % on it is empty.
    const QRect e =
        vertical ? rectFromEdges(r.left(), r.top(), r.right() + 1, f.top())
                 : rectFromEdges(f.left() + f.width(), r.top(), r.right() + 1, r.bottom() + 1);
    const QFontMetrics fm(font());
    const int y = r.top() + (r.height() - fm.height()) / 2;
    const int x = (r.right() + 1) / 2 - fm.horizontalAdvance(text) / 2;
    // Paints one part and the text over it, clipped to that part. Both calls place the text at the
    // same point, so the two clipped pieces join into one text that changes colour where the fill
    // ends.
    const auto paintPart = [&](const QRect& area, const QColor& fill, const QColor& ink) {
        if (area.isEmpty())
            return;
        painter.fillRect(area, fill);
        if (text.isEmpty())
            return;
        // Saving and restoring removes the clip again; otherwise the second part would be cut to
        // the area of the first.
        painter.save();
        painter.setClipRect(area);
        painter.setPen(ink);
        // drawText expects the baseline, so the ascent is added to the top of the text.
        painter.drawText(x, y + fm.ascent(), text);
        painter.restore();
    };
    // Fill and ink swap between the two parts, which keeps the text readable on both sides of the
    // edge.
    paintPart(f, barColor(), backColor_);
    paintPart(e, backColor_, barColor());
}

} // namespace vl
