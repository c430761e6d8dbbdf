/*
 * Starts a private X server with an optional window manager and tray, and asks standard X tools
 * about the windows on it. The constructor does all the starting, each step waiting for the one
 * before; on failure it leaves a text in error_ and no child running. The queries go through tool,
 * which runs one short process on the session's display and returns its output, and the callers
 * pick their values out of that text. Children are kept in starting order so that stopAll can end
 * them in reverse.
 */
#include "desktop_session.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

namespace vl::test {
namespace {

// The limit applies to each wait separately, so a window manager may take this long to start and
// as long again to announce itself.
constexpr int kStartMs = 10000;

} // namespace

DesktopSession::DesktopSession(DesktopOptions options) : options_(options)
{
    // Checked up front because tool gives the same empty answer for a program that is not
    // installed as for one that failed; a missing xwininfo would later look like a window that is
    // not viewable. openbox and trayer are looked up in startChild, as they are optional.
    for (const char* needed : {"Xvfb", "xdotool", "xwininfo", "xprop", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(needed)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed").arg(QLatin1String(needed));
            return;
        }
    // Xvfb picks a free display and writes its number to standard output.
    auto server = std::make_unique<QProcess>();
    // Keeps messages on standard error out of the channel from which the display number is read.
    server->setProcessChannelMode(QProcess::SeparateChannels);
    server->setStandardInputFile(QProcess::nullDevice());
    // With -noreset the server keeps its state when its last client leaves. Without a window
    // manager that can happen after each short tool call.
    server->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server->waitForStarted(kStartMs)) {
        error_ = QStringLiteral("Xvfb did not start");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Ends on a complete line, on the time limit, or as soon as the server has exited, so a server
    // that fails at once does not cost the full wait.
    while (!server->canReadLine() && clock.elapsed() < kStartMs &&
           server->state() == QProcess::Running)
        server->waitForReadyRead(100);
    // A line of 99 gives :99. If nothing was read, only the colon is left, which the size check
    // below catches.
    display_ = QStringLiteral(":") + QString::fromLatin1(server->readLine().trimmed());
    // Handed over before the check so that stopAll also ends a server that gave no display number.
    // The local pointer is empty from here on.
    children_.push_back(std::move(server));
    if (display_.size() < 2) {
        error_ = QStringLiteral("Xvfb gave no display");
        stopAll();
        return;
    }
    if (options_.windowManager) {
        // A started process is not yet a working window manager. The root window gets this
        // property once one is in charge, and xprop then prints a window id for it.
        if (!startChild(QStringLiteral("openbox"), {}) ||
            !waitFor(
                [this] {
                    return tool(QStringLiteral("xprop"),
                                {QStringLiteral("-root"),
                                 QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .value_or(QString())
                        .contains(QStringLiteral("window id"));
                },
                std::chrono::milliseconds(kStartMs))) {
            error_ = QStringLiteral("openbox did not start");
            stopAll();
            return;
        }
    }
    if (options_.tray) {
        // startChild appends only on success and the wait runs only after that, so
        // children_.back() is the tray here.
        if (!startChild(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"),
                         QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                         QStringLiteral("--height"), QStringLiteral("28")}) ||
            !waitFor(
                [this] {
                    return !windowsOf(children_.back()->processId(), QStringLiteral(".*"))
                                .isEmpty();
                },
                std::chrono::milliseconds(kStartMs))) {
            error_ = QStringLiteral("the tray did not start");
            stopAll();
            return;
        }
        // The tray's selection is taken once its window is up.
        QThread::msleep(500);
    }
}

DesktopSession::~DesktopSession()
{
    stopAll();
}

// Needs display_ to be set, as the child gets its environment from it. A child that does not start
// is never added to children_. Output goes to the null device because nobody reads it.
bool DesktopSession::startChild(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    auto child = std::make_unique<QProcess>();
    child->setProcessEnvironment(environment());
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    child->start(program, arguments);
    if (!child->waitForStarted(kStartMs))
        return false;
    children_.push_back(std::move(child));
    return true;
}

// Takes each child off the list before ending it, so the list is empty afterwards and the
// destructor's call after a failed start does nothing more.
void DesktopSession::stopAll()
{
    // The tray and the window manager go before the display they live on.
    while (!children_.empty()) {
        std::unique_ptr<QProcess> child = std::move(children_.back());
        children_.pop_back();
        if (child->state() == QProcess::NotRunning)
            continue;
        child->terminate(); // SIGTERM to this child's own process id
        // Gives the child five seconds to end by itself before it is killed; the second wait
        // collects the killed process.
        if (!child->waitForFinished(5000)) {
            child->kill();
            child->waitForFinished(5000);
        }
    }
}

// Setting DISPLAY alone would not be enough on a Wayland desktop, where a program could still open
// its windows on the user's own session.
QProcessEnvironment DesktopSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

std::optional<QString> DesktopSession::tool(const QString& program,
                                            const QStringList& arguments) const
{
    QProcess run;
    run.setProcessEnvironment(environment());
    run.setStandardInputFile(QProcess::nullDevice());
    run.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so that case, a
    // timeout, a crash and a nonzero exit code all give no value.
    if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(run.readAllStandardOutput());
}

// The --all option makes xdotool demand both the process id and the name; otherwise either would
// do. The name is a regular expression. An empty list can mean no match or a failed call.
QStringList DesktopSession::windowsOf(qint64 pid, const QString& namePattern) const
{
    const std::optional<QString> found =
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
              QString::number(pid), QStringLiteral("--name"), namePattern});
    if (!found)
        return {};
    return found->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool DesktopSession::viewable(const QString& window) const
{
    return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .value_or(QString())
        .contains(QStringLiteral("Map State: IsViewable"));
}

std::optional<QRect> DesktopSession::clientGeometry(const QString& window) const
{
    const std::optional<QString> info =
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    if (!info)
        return std::nullopt;
    // Takes the first number after the label, with a minus sign for windows that reach past the
    // left or top edge. A label that is not found gives 0.
    const auto number = [&info](const char* label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(*info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

std::optional<QPoint> DesktopSession::frameTopLeft(const QString& window) const
{
    const std::optional<QRect> client = clientGeometry(window);
    if (!client)
        return std::nullopt;
    const QString extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                           QStringLiteral("_NET_FRAME_EXTENTS")})
                                .value_or(QString());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"))
            .match(extents);
    if (!m.hasMatch())
        return client->topLeft(); // no frame
    // The extents come in the order left, right, top, bottom, hence captures 1 and 3. A client at
    // 101,124 with extents 1, 1, 24, 5 has its frame at 100,100.
    return client->topLeft() - QPoint(m.captured(1).toInt(), m.captured(3).toInt());
}

QString DesktopSession::wmState(const QString& window) const
{
    const QString state =
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
            .value_or(QString());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("window state:\\s*(\\w+)")).match(state);
    return m.captured(1);
}

QImage DesktopSession::screenshot() const
{
    QTemporaryFile file(QStringLiteral("/tmp/vl-shot-XXXXXX.png"));
    if (!file.open())
        return {};
    // Opening the file reserved a unique name; import then writes to it by name. The file is
    // removed when this method returns, after QImage has read it.
    file.close();
    if (!tool(QStringLiteral("import"),
              {QStringLiteral("-window"), QStringLiteral("root"), file.fileName()}))
        return {};
    return QImage(file.fileName()).convertToFormat(QImage::Format_RGB32);
}

bool DesktopSession::waitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // The clock is read only between tests, so a slow condition can overrun the limit.
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace vl::test
