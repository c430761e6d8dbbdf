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

bool BoxDragger::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (!window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The window system's move is asked for only once the pointer moves with the button
        // still down: asked for at the press, a click's release may reach the window manager
        // before the request does, and the move then sticks to the pointer until the next click.
        drag_ = Drag::Pressed;
        button_ = mouse->button();
        grabOffset_ = mouse->globalPosition().toPoint() - window_->pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (drag_ == Drag::None)
            break;
        if (!(mouse->buttons() & button_)) {
            // The release went elsewhere: the move is over.
            drag_ = Drag::None;
            break;
        }
        if (drag_ == Drag::Pressed) {
            QWindow* handle = window_->windowHandle();
            drag_ = handle && handle->startSystemMove() ? Drag::System : Drag::Manual;
        }
        if (drag_ == Drag::Manual)
            window_->move(mouse->globalPosition().toPoint() - grabOffset_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (drag_ != Drag::None && static_cast<QMouseEvent*>(event)->button() == button_) {
            drag_ = Drag::None;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace vl
