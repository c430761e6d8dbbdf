/*
 * Paints a push button by hand and turns mouse events into looks and signals. The mouse handlers
 * choose a look, drawLook stores it and repaints at once, and DrawButton paints from the stored
 * state. pointerInside_ keeps enter and leave from being handled twice, and leftPressed_ links a
 * release to its press. A disabled button still tracks both but sends no signals.
 */
#include "flat_button.h"

#include "colour.h"
#include "pixel_lines.h"

#include <QMouseEvent>
#include <QPainter>

namespace vl {
namespace {

const QColor bevelLight = colourFromBgr(0x00EDF4F8);
const QColor bevelDark = colourFromBgr(0x004F4F4F);

} // namespace

TFlatButton::TFlatButton(QWidget* parent)
    : QWidget(parent), colorBorder_(colourFromBgr(0x00828F99)),
      colorOver_(colourFromBgr(0x000ABED8)), colorDown_(colourFromBgr(0x000ABED8))
{
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background, so DrawButton has to cover every pixel: the fill takes
    // the inside and the frame the outermost ring.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);
    resize(86, 22);
    CaptionFromName();
}

QColor TFlatButton::color() const
{
    // Follows the palette's button colour until setColor has been called.
    return color_.value_or(palette().color(QPalette::Button));
}

void TFlatButton::setCaption(const QString& caption)
{
    caption_ = caption;
    drawLook(Look::Normal);
}

void TFlatButton::setColor(const QColor& c)
{
    color_ = c;
    drawLook(Look::Normal);
}

void TFlatButton::setColorBorder(const QColor& c)
{
    colorBorder_ = c;
    drawLook(Look::Normal);
}

void TFlatButton::setGlyph(const QImage& glyph)
{
    // A deep copy, so the glyph does not depend on a pixel buffer that the caller may own and
    // free.
    glyph_ = glyph.copy();
    update();
}

void TFlatButton::setShowCaption(bool on)
{
    showCaption_ = on;
    drawLook(Look::Normal);
}

void TFlatButton::setFontColor(const QColor& c)
{
    fontColor_ = c;
    update();
}

// The pressed look leaves captionColour_ alone and so keeps the colour of the look before it.
// repaint draws immediately, which matters when a click handler keeps the event loop waiting.
void TFlatButton::drawLook(Look look)
{
    look_ = look;
    if (look == Look::Normal)
        captionColour_ = fontColor_;
    else if (look == Look::Hover)
        captionColour_ = colorOverCaption_;
    repaint();
}

bool TFlatButton::event(QEvent* event)
{
    // A change of parent replaces the caption with the object name, so a caption set earlier is
    // lost and must be set again.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        CaptionFromName();
    return handled;
}

void TFlatButton::CaptionFromName()
{
    if (parentWidget())
        caption_ = objectName();
}

void TFlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawButton(painter);
}

void TFlatButton::DrawButton(QPainter& painter) const
{
    const int W = width(), H = height();
    const QColor fill = look_ == Look::Normal  ? color()
                        : look_ == Look::Hover ? colorOver_
                                               : colorDown_;
    // The normal look reads fontColor_ directly: setFontColor merely asks for an update, and
    // captionColour_ would still hold the old colour.
    const QColor ink = look_ == Look::Normal ? fontColor_ : captionColour_;
    // The pressed look moves caption and glyph one pixel right and down.
    const int d = look_ == Look::Pressed ? 1 : 0;
    painter.setClipRect(rect());
    painter.fillRect(QRect(1, 1, W - 2, H - 2), fill);

    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(caption_), th = fm.height();
    const auto drawCaption = [&](int x, int y) {
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(x + d, y + d + fm.ascent(), caption_);
    };
    const auto drawGlyph = [&](const QRect& target) {
        // The glyph's pixel (0, 0) gives its transparent colour.
        QImage image = glyph_.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == key)
                    line[x] = qRgba(0, 0, 0, 0);
        }
        painter.drawImage(target.translated(d, d), image);
    };
    const int gw = glyph_.width(), gh = glyph_.height();
    if (glyph_.isNull()) {
        if (showCaption_)
            drawCaption(W / 2 - tw / 2, H / 2 - th / 2);
    } else if (!showCaption_) {
        drawGlyph(QRect(W / 2 - gw / 2, H / 2 - gh / 2, gw, gh));
    } else {
        // The pair is centred together. With W = 86, a glyph 16 wide and a caption 40 wide, the
        // glyph starts at 43 - 28 - 1 = 14, is stretched to 17 pixels and ends at 30; the caption
        // starts at -12 + 43 + 4 = 35.
        drawGlyph(QRect(W / 2 - (gw + tw) / 2 - 1, H / 2 - gh / 2, gw + 1, gh));
        drawCaption((gw - tw) / 2 + W / 2 + 4, H / 2 - th / 2);
    }

    painter.setPen(colorBorder_);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the given size, so W - 1 and H - 1
    // reach the last column and row.
    painter.drawRect(QRect(0, 0, W - 1, H - 1));

    if (look_ == Look::Normal)
        return;
    const QColor topLeft = look_ == Look::Hover ? bevelLight : bevelDark;
    const QColor bottomRight = look_ == Look::Hover ? bevelDark : bevelLight;
    // Drawn in the order designed: the pressed look draws its light lines first.
    const auto drawTopLeft = [&] {
        drawPixelLine(painter, {0, H - 2}, {0, 0}, topLeft);
        drawPixelLine(painter, {0, 0}, {W - 1, 0}, topLeft);
    };
    const auto drawBottomRight = [&] {
        drawPixelLine(painter, {W - 1, 0}, {W - 1, H}, bottomRight);
        drawPixelLine(painter, {W, H - 1}, {-1, H - 1}, bottomRight);
    };
    if (look_ == Look::Hover) {
        drawTopLeft();
        drawBottomRight();
    } else {
        drawBottomRight();
        drawTopLeft();
    }
}

void TFlatButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // mouseMoveEvent may have reported the entry already while a button was held.
    if (!pointerInside_)
        HandleMouseEnter();
}

void TFlatButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (pointerInside_)
        HandleMouseLeave();
}

void TFlatButton::HandleMouseEnter()
{
    // Noted for a disabled button too, so that the matching leave is still recognised.
    pointerInside_ = true;
    if (buttonEnabled_)
        drawLook(Look::Hover);
}

void TFlatButton::HandleMouseLeave()
{
    pointerInside_ = false;
    drawLook(Look::Normal);
}

void TFlatButton::mousePressEvent(QMouseEvent* event)
{
    // The press is remembered even when the button is disabled; FireClick checks the enabled flag
    // at the release.
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
    PressButton(event);
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is pressed like any other, but its release is no
    // click.
    PressButton(event);
}

void TFlatButton::PressButton(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !buttonEnabled_)
        return;
    const QPoint at = event->position().toPoint();
    Q_EMIT mouseDown(event->button(), event->modifiers(), at.x(), at.y());
    drawLook(Look::Pressed);
}

// Without mouse tracking, moves arrive only while a button is held. A pointer dragged out and back
// in gets the hover look, not the pressed one, and its release still counts as a click.
void TFlatButton::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held the pointer is grabbed and the platform holds back the leave until
    // the release; the looks follow the pointer all the same.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && !pointerInside_)
        HandleMouseEnter();
    else if (!inside && pointerInside_)
        HandleMouseLeave();
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool over = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        const bool isClick = leftPressed_ && over;
        // Cleared before the signal, because a click handler may process events and get back into
        // this widget.
        leftPressed_ = false;
        if (isClick)
            FireClick();
    }
    // Runs after the click handler and checks the enabled flag again: if the handler left the
    // button disabled, there is no mouseUp and no hover look.
    ReleaseButton(event);
}

void TFlatButton::FireClick()
{
    // The normal look is drawn before the signal, so the button does not stay sunken while a long
    // handler runs.
    drawLook(Look::Normal);
    if (buttonEnabled_)
        Q_EMIT click();
}

void TFlatButton::ReleaseButton(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !buttonEnabled_)
        return;
    const QPoint at = event->position().toPoint();
    Q_EMIT mouseUp(event->button(), event->modifiers(), at.x(), at.y());
    if (rect().contains(at))
        drawLook(Look::Hover);
}

} // namespace vl
