#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace vl {

// Lets a borderless window be dragged by the watched widgets as a title bar is: the move starts
// when the pointer moves with the pressed button held and ends with its release, so a click alone
// never moves the window. The window system moves it where it can, otherwise the window follows
// the pointer by hand.
class BoxDragger : public QObject
{
    Q_OBJECT
public:
    explicit BoxDragger(QWidget* window);

    void watch(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag
    {
        None,
        Pressed,
        System,
        Manual
    };

    QPointer<QWidget> window_;
    Drag drag_ = Drag::None;
    Qt::MouseButton button_ = Qt::NoButton;
    QPoint grabOffset_; // pointer position relative to the window's top-left corner
};

} // namespace vl
