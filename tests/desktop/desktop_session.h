#pragma once
// An X11 desktop for tests of the real programs: Xvfb on a free display, optionally the
// openbox window manager and a system tray (trayer). Each is started as a child process and
// stopped by its process id when the session ends.
//
//   vl::test::DesktopSession desktop({.windowManager = true, .tray = true});
//   ASSERT_TRUE(desktop.ok()) << desktop.error();
//   program.setProcessEnvironment(desktop.environment());

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::test {

struct DesktopOptions
{
    bool windowManager = true;
    bool tray = false;
};

class DesktopSession
{
public:
    explicit DesktopSession(DesktopOptions options);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    bool hasWindowManager() const { return options_.windowManager; }

    // The system's environment with DISPLAY set and Qt on its X11 platform.
    QProcessEnvironment environment() const;

    // Runs an X tool (xdotool, xwininfo, xprop, import) on this display: its standard output,
    // or nothing when it failed.
    std::optional<QString> tool(const QString& program, const QStringList& arguments) const;

    // The top-level client windows of the process, by the name they carry.
    QStringList windowsOf(qint64 pid, const QString& namePattern) const;
    // Whether the window is mapped and viewable.
    bool viewable(const QString& window) const;
    // The client area on the root window.
    std::optional<QRect> clientGeometry(const QString& window) const;
    // The frame's top-left corner: the client area less the window manager's frame extents.
    std::optional<QPoint> frameTopLeft(const QString& window) const;
    // The window's ICCCM state: "Normal", "Iconic", "Withdrawn", or empty without one.
    QString wmState(const QString& window) const;

    // The whole screen as the X server shows it.
    QImage screenshot() const;

    // Polls until the condition holds; false when the time ran out.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

private:
    bool startChild(const QString& program, const QStringList& arguments);
    void stopAll();

    DesktopOptions options_;
    QString display_;
    QString error_;
    std::vector<std::unique_ptr<QProcess>> children_; // in starting order
};

} // namespace vl::test
