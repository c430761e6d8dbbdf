#include "ui/window_position.h"

#include "pause.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace vl {
namespace {

constexpr int kCheckEveryMs = 25;
// Long enough for a window manager to frame a new window; short enough that a user who drags
// the window right after the start is not fought.
constexpr int kChecks = 80;
constexpr int kWaitSteps = 40; // of kCheckEveryMs each

void checkFrame(QPointer<QWidget> window, QPoint topLeft, int checksLeft)
{
    if (!window || checksLeft <= 0)
        return;
    const bool framed = window->frameGeometry() != window->geometry();
    if (window->frameGeometry().topLeft() != topLeft)
        window->move(topLeft);
    else if (framed)
        return; // the window manager's frame stands where it was asked to
    QTimer::singleShot(kCheckEveryMs, window, [window, topLeft, checksLeft] {
        checkFrame(window, topLeft, checksLeft - 1);
    });
}

} // namespace

void placeFrame(QWidget& window, QPoint topLeft)
{
    window.move(topLeft);
    checkFrame(&window, topLeft, kChecks);
}

void waitUntilPlaced(QWidget& window, QPoint topLeft)
{
    // Placed once framed there: until the window manager has framed the window it may still
    // put the frame elsewhere. A platform without frames has only the position to wait for.
    const bool frames = QGuiApplication::platformName() != QLatin1String("offscreen");
    const auto placed = [&] {
        return window.frameGeometry().topLeft() == topLeft &&
               (!frames || window.frameGeometry() != window.geometry());
    };
    for (int step = 0; step < kWaitSteps && !placed(); ++step)
        pause(kCheckEveryMs);
}

void centreOnScreen(QWidget& window)
{
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

} // namespace vl
