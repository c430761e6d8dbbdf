#pragma once
// What the desktop tests do as a user would: clicks and key presses through xdotool, and the
// program's boxes found among its windows.

#include "desktop_session.h"
#include "program_fixture.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

namespace vl::test::clicks {

using namespace std::chrono_literals;

inline bool isNavy(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) > 90;
}

// A box is seen above the main window when its navy frame shows at the middle of each of its
// four edges on the screen.
inline bool boxShows(const DesktopSession& desktop, const QString& box)
{
    const std::optional<QRect> g = desktop.clientGeometry(box);
    const QImage screen = desktop.screenshot();
    if (!g || screen.isNull())
        return false;
    const QPoint c = g->center();
    for (const QPoint p : {QPoint(g->left() + 1, c.y()), QPoint(g->right() - 1, c.y()),
                           QPoint(c.x(), g->top() + 1), QPoint(c.x(), g->bottom() - 1)})
        if (!screen.rect().contains(p) || !isNavy(screen.pixel(p)))
            return false;
    return true;
}

// The program's boxes: its other viewable windows larger than a tray icon.
inline QStringList boxesOf(const DesktopSession& desktop, const VesperlineRun& run)
{
    QStringList boxes;
    for (const QString& w : run.otherViewableWindows())
        if (const std::optional<QRect> g = desktop.clientGeometry(w); g && g->width() > 100)
            boxes << w;
    return boxes;
}

inline bool waitForBox(const DesktopSession& desktop, const VesperlineRun& run, QString& box,
                       const QString& notThis = {})
{
    return DesktopSession::waitFor(
        [&] {
            for (const QString& w : boxesOf(desktop, run))
                if (w != notThis) {
                    box = w;
                    return true;
                }
            return false;
        },
        30s);
}

inline void press(const DesktopSession& desktop, const char* key)
{
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
}

inline void clickAt(const DesktopSession& desktop, QPoint onScreen)
{
    desktop.tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                  QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

inline void minimise(const DesktopSession& desktop, const QString& window)
{
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
}

// Clicks a one-button box's button, centred at its foot, and waits for the box to go.
inline void clickBoxButton(const DesktopSession& desktop, const VesperlineRun& run,
                           const QString& box)
{
    const std::optional<QRect> g = desktop.clientGeometry(box);
    ASSERT_TRUE(g);
    clickAt(desktop, QPoint(g->center().x(), g->bottom() - 16));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !boxesOf(desktop, run).contains(box); }, 10s));
}

// Answers the start-up's notice about the missing trusted key, so the main window takes input.
inline void answerNotice(const DesktopSession& desktop, const VesperlineRun& run)
{
    QString box;
    ASSERT_TRUE(waitForBox(desktop, run, box));
    clickBoxButton(desktop, run, box);
}

} // namespace vl::test::clicks

#define SKIP_WITHOUT_DESKTOP(desktop)                                                              \
    if (!(desktop).ok())                                                                           \
    GTEST_SKIP() << (desktop).error().toStdString()
