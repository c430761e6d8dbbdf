#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace vl {

enum class TFrameStyle
{
    fsNone,
    fsLowered,
    fsRaised
};

enum class TProgressBarOrientation
{
    pbHorizontal,
    pbVertical
};

// A drawn progress bar with 3D frames that shows Position between Min and Max either as a row of
// equal segments (Smooth true) or as a continuous fill with its text drawn in inverse colours
// over the filled part (Smooth false). It paints every pixel of its area.
class TCustomStepProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomStepProgressBar(QWidget* parent = nullptr);

    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& c);
    // Defaults to the highlight colour of the palette.
    QColor barColor() const;
    void setBarColor(const QColor& c);
    bool smooth() const { return smooth_; }
    void setSmooth(bool on);
    int bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int w);
    // Defaults to the button-face colour of the palette.
    QColor borderColor() const;
    void setBorderColor(const QColor& c);
    TFrameStyle borderInner() const { return borderInner_; }
    void setBorderInner(TFrameStyle s);
    TFrameStyle borderOuter() const { return borderOuter_; }
    void setBorderOuter(TFrameStyle s);
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int w);
    int numSegments() const { return numSegments_; }
    void setNumSegments(int n);
    TProgressBarOrientation orientation() const;
    void setOrientation(TProgressBarOrientation o);
    bool showText() const { return showText_; }
    void setShowText(bool on);
    QString textUnit() const { return textUnit_; }
    void setTextUnit(const QString& text);
    int decimals() const { return decimals_; }
    void setDecimals(int d);
    double step() const { return step_; }
    void setStep(double s) { step_ = s; }
    double min() const { return min_; }
    void setMin(double v);
    double max() const { return max_; }
    void setMax(double v);
    double position() const { return position_; }
    void setPosition(double v);
    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor& c);

    // False in the rightmost 12 pixels: there the mouse belongs to the parent.
    bool HandleHitTest(const QPoint& point) const;

Q_SIGNALS:
    // Fired only by a change of Min, with the unchanged Position.
    void changed(double position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void FireChange();
    void OrientByBounds();
    void DrawProgress(QPainter& painter);

private:
    QRect DrawFrameStyle(QPainter& painter, const QRect& r, TFrameStyle style) const;
    void PaintSegmented(QPainter& painter, const QRect& r, const QString& text);
    void PaintContinuous(QPainter& painter, const QRect& r, const QString& text) const;
    bool forwardToParent(QMouseEvent* event) const;

    QColor backColor_ = Qt::white;
    std::optional<QColor> barColor_;
    bool smooth_ = false;
    int bevelWidth_ = 1;
    std::optional<QColor> borderColor_;
    TFrameStyle borderInner_ = TFrameStyle::fsNone;
    TFrameStyle borderOuter_ = TFrameStyle::fsLowered;
    int borderWidth_ = 0;
    int numSegments_ = 20;
    mutable TProgressBarOrientation orientation_ = TProgressBarOrientation::pbHorizontal;
    mutable QSize orientedSize_;
    bool showText_ = true;
    QString textUnit_ = QStringLiteral("%");
    int decimals_ = 2;
    double step_ = 1;
    double min_ = 0;
    double max_ = 100;
    double position_ = 0;
    QColor fontColor_ = Qt::black;
};

// The published form of the bar.
class TStepProgressBar : public TCustomStepProgressBar
{
    Q_OBJECT
    Q_PROPERTY(double Min READ min WRITE setMin)
    Q_PROPERTY(double Max READ max WRITE setMax)
    Q_PROPERTY(double Position READ position WRITE setPosition)
    Q_PROPERTY(int NumSegments READ numSegments WRITE setNumSegments)
    Q_PROPERTY(bool Smooth READ smooth WRITE setSmooth)
    Q_PROPERTY(bool ShowText READ showText WRITE setShowText)
    Q_PROPERTY(QString TextUnit READ textUnit WRITE setTextUnit)
public:
    using TCustomStepProgressBar::TCustomStepProgressBar;
};

} // namespace vl
