#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace vl {

// Lets a borderless window be dragged by a mouse-down on any of the watched widgets: the window
// system moves it where it can, otherwise the window follows the mouse by hand.
class BoxDragger : public QObject
{
    Q_OBJECT
public:
    explicit BoxDragger(QWidget* window);

    void watch(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool manual_ = false;
    QPoint grabOffset_; // pointer position relative to the window's top-left corner
};

} // namespace vl
