/*
 * Filters the mouse events of the watched widgets to move one window. A press first offers the
 * drag to the window system; if that declines, later moves and the release are handled here until
 * manual_ is cleared.
 */
#include "box_dragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vl {

BoxDragger::BoxDragger(QWidget* window) : QObject(window), window_(window) {}

void BoxDragger::watch(QWidget* handle)
{
    handle->installEventFilter(this);
}

bool BoxDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (!window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QWindow* handle = window_->windowHandle();
        if (handle && handle->startSystemMove()) {
            manual_ = false;
            return true;
        }
        manual_ = true;
        // Pressed at (510, 305) with the window at (500, 300), the offset is (10, 5); a move to
        // (600, 400) then puts the window at (590, 395).
        grabOffset_ = mouse->globalPosition().toPoint() - window_->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (manual_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            window_->move(mouse->globalPosition().toPoint() - grabOffset_);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (manual_) {
            manual_ = false;
            return true;
        }
        break;
    default:
        break;
    }
    Q_UNUSED(watched);
    return false;
}

} // namespace vl
