#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

namespace vl {

// A flat push button drawn on its parent: a one-pixel frame, an optional glyph and caption, and
// three looks (normal, hover raised, pressed sunken). It keeps its own enabled flag apart from
// the widget's, which stays on, and never takes the keyboard focus.
class TFlatButton : public QWidget
{
    Q_OBJECT
public:
    enum class Look
    {
        Normal,
        Hover,
        Pressed
    };

    explicit TFlatButton(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    QColor color() const;
    void setColor(const QColor& c);
    QColor colorBorder() const { return colorBorder_; }
    void setColorBorder(const QColor& c);
    QColor colorOver() const { return colorOver_; }
    void setColorOver(const QColor& c) { colorOver_ = c; }
    QColor colorOverCaption() const { return colorOverCaption_; }
    void setColorOverCaption(const QColor& c) { colorOverCaption_ = c; }
    QColor colorDown() const { return colorDown_; }
    void setColorDown(const QColor& c) { colorDown_ = c; }
    // Stored only: a caller that changes a disabled button's look repaints it itself.
    bool isButtonEnabled() const { return buttonEnabled_; }
    void setButtonEnabled(bool on) { buttonEnabled_ = on; }
    QImage glyph() const { return glyph_; }
    void setGlyph(const QImage& glyph);
    bool showCaption() const { return showCaption_; }
    void setShowCaption(bool on);
    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor& c);

    Look look() const { return look_; }

Q_SIGNALS:
    void click();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void CaptionFromName();
    void DrawButton(QPainter& painter) const;
    void PressButton(QMouseEvent* event);
    void ReleaseButton(QMouseEvent* event);
    void HandleMouseEnter();
    void HandleMouseLeave();
    void FireClick();

private:
    void drawLook(Look look);

    QString caption_;
    std::optional<QColor> color_;
    QColor colorBorder_;
    QColor colorOver_;
    QColor colorOverCaption_ = Qt::black;
    QColor colorDown_;
    QColor fontColor_ = Qt::black;
    QColor captionColour_ = Qt::black; // of the look drawn last; the pressed look keeps it
    QImage glyph_;
    bool buttonEnabled_ = true;
    bool showCaption_ = true;
    Look look_ = Look::Normal;
    bool pointerInside_ = false;
    bool leftPressed_ = false; // a left press on the button that may end in a click
};

} // namespace vl
