#include "desktop_session.h"
#include "nntp_test_server.h"
#include "program_fixture.h"
#include "test_paths.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::test::DesktopOptions;
using vl::test::DesktopSession;
using vl::test::FolderSetup;
using vl::test::ProgramFolder;
using vl::test::VesperlineRun;

// The main window's size and the Params panel's place in it, as the window lays them out.
constexpr QRect kParamsPanel(159, 142, 572, 202);
constexpr QRect kLockStrip(159 + 60, 142 + 202 - 30, 220, 26);
constexpr QPoint kParamsButton(845, 496);
constexpr QPoint kCheckButton(169, 496);
constexpr QPoint kLockTick(159 + 60 + 12, 142 + 202 - 30 + 14);
constexpr QPoint kDecryptOnlyTick(159 + 292 + 8, 142 + 130 + 10);
// Inside the all-messages passphrase panel, between its "Show" and "OK" and below them, where
// the Params panel's first row ("Max msgs dl") lies underneath.
constexpr QRect kOverParamsRow(376, 146, 42, 23);
constexpr QRect kBelowPanelButtons(376, 172, 42, 8);
constexpr QPoint kPassphrasePanelBody(296, 79);

std::string describe(const std::optional<QPoint>& p)
{
    return p ? QStringLiteral("%1,%2").arg(p->x()).arg(p->y()).toStdString() : "none";
}

std::string ini(const ProgramFolder& folder, const char* key)
{
    return folder.iniValue(QLatin1String(key)).value_or(QStringLiteral("(none)")).toStdString();
}

bool isNavy(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) > 90;
}

bool isWarningYellow(QRgb c)
{
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) < 30;
}

// A box is seen above the main window when its navy frame shows at the middle of each of its
// four edges on the screen.
bool boxShows(const DesktopSession& desktop, const QString& box)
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
QStringList boxesOf(const DesktopSession& desktop, const VesperlineRun& run)
{
    QStringList boxes;
    for (const QString& w : run.otherViewableWindows())
        if (const std::optional<QRect> g = desktop.clientGeometry(w); g && g->width() > 100)
            boxes << w;
    return boxes;
}

bool waitForBox(const DesktopSession& desktop, const VesperlineRun& run, QString& box,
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

void press(const DesktopSession& desktop, const char* key)
{
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
}

void clickAt(const DesktopSession& desktop, QPoint onScreen)
{
    desktop.tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                  QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void xdotool(const DesktopSession& desktop, const QString& commands)
{
    desktop.tool(QStringLiteral("xdotool"), commands.split(QLatin1Char(' ')));
}

void minimise(const DesktopSession& desktop, const QString& window)
{
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
}

// Clicks a one-button box's button, centred at its foot, and waits for the box to go.
void clickBoxButton(const DesktopSession& desktop, const VesperlineRun& run, const QString& box)
{
    const std::optional<QRect> g = desktop.clientGeometry(box);
    ASSERT_TRUE(g);
    clickAt(desktop, QPoint(g->center().x(), g->bottom() - 16));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !boxesOf(desktop, run).contains(box); }, 10s));
}

// Answers the start-up's notice about the missing trusted key, so the main window takes input.
void answerNotice(const DesktopSession& desktop, const VesperlineRun& run)
{
    QString box;
    ASSERT_TRUE(waitForBox(desktop, run, box));
    clickBoxButton(desktop, run, box);
}

#define SKIP_WITHOUT_DESKTOP(desktop)                                                              \
    if (!(desktop).ok())                                                                           \
    GTEST_SKIP() << (desktop).error().toStdString()

// The program on a desktop, its start-up stopped at the notice about the missing trusted key.
struct StoppedStart
{
    explicit StoppedStart(DesktopOptions options) : desktop(options), folder(FolderSetup{}) {}

    // Starts the program and, when asked, answers the notice.
    void begin(bool answer)
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        run = std::make_unique<VesperlineRun>(desktop, folder);
        ASSERT_TRUE(run->started()) << run->output().toStdString();
        if (answer)
            answerNotice(desktop, *run);
    }

    DesktopSession desktop;
    ProgramFolder folder;
    std::unique_ptr<VesperlineRun> run;
};

TEST(DesktopWindow, ThePositionSurvivesThreeCloseAndStartRoundsUnmoved)
{
    for (const bool windowManager : {true, false}) {
        DesktopSession desktop(DesktopOptions{.windowManager = windowManager});
        SKIP_WITHOUT_DESKTOP(desktop);
        const QPoint stored(120, 90);
        ProgramFolder folder(FolderSetup{.position = stored});
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(testing::Message()
                         << "window manager " << windowManager << ", round " << round);
            VesperlineRun run(desktop, folder);
            ASSERT_TRUE(run.started()) << run.output().toStdString();
            EXPECT_TRUE(DesktopSession::waitFor(
                [&] { return desktop.frameTopLeft(run.mainWindow()) == stored; }, 10s))
                << "frame at " << describe(desktop.frameTopLeft(run.mainWindow()));
            // Left alone for a moment: nothing moves it later.
            DesktopSession::waitFor([] { return false; }, 500ms);
            EXPECT_EQ(describe(desktop.frameTopLeft(run.mainWindow())), describe(stored));
            ASSERT_TRUE(run.terminateAndWait());
            EXPECT_EQ(ini(folder, "Form1_Left"), "120");
            EXPECT_EQ(ini(folder, "Form1_Top"), "90");
        }
    }
}

TEST(DesktopWindow, MinimiseHidesInTheTrayAndTheIconBringsTheWindowBack)
{
    StoppedStart start(DesktopOptions{.windowManager = true, .tray = true});
    SKIP_WITHOUT_DESKTOP(start.desktop);
    ASSERT_NO_FATAL_FAILURE(start.begin(true));
    const DesktopSession& desktop = start.desktop;
    VesperlineRun& run = *start.run;

    minimise(desktop, run.mainWindow());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !desktop.viewable(run.mainWindow()); }, 10s));
    QString icon;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            const QStringList shown = run.otherViewableWindows();
            icon = shown.value(0);
            return shown.size() == 1;
        },
        10s))
        << "no tray icon";
    EXPECT_FALSE(run.output().contains(QStringLiteral("No Icon set")));

    const std::optional<QRect> at = desktop.clientGeometry(icon);
    ASSERT_TRUE(at);
    clickAt(desktop, at->center());
    EXPECT_TRUE(DesktopSession::waitFor(
        [&] {
            return desktop.viewable(run.mainWindow()) &&
                   desktop.wmState(run.mainWindow()) == QStringLiteral("Normal");
        },
        10s));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return run.otherViewableWindows().isEmpty(); }, 5s))
        << "the tray icon stayed";
}

TEST(DesktopWindow, WithoutATrayMinimiseKeepsTheWindowOnTheTaskBar)
{
    StoppedStart start(DesktopOptions{.windowManager = true});
    SKIP_WITHOUT_DESKTOP(start.desktop);
    ASSERT_NO_FATAL_FAILURE(start.begin(true));
    const DesktopSession& desktop = start.desktop;
    VesperlineRun& run = *start.run;

    minimise(desktop, run.mainWindow());
    // Iconic, not withdrawn: the window manager can give it back.
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return desktop.wmState(run.mainWindow()) == QStringLiteral("Iconic"); }, 10s))
        << desktop.wmState(run.mainWindow()).toStdString();
    DesktopSession::waitFor([] { return false; }, 500ms);
    EXPECT_EQ(desktop.wmState(run.mainWindow()), QStringLiteral("Iconic"));

    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), run.mainWindow()});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return desktop.viewable(run.mainWindow()); }, 10s));
}

// Also while the start-up's notice still waits for its answer: the box is ended first.
TEST(DesktopWindow, SigtermWhileMinimisedEndsTheProgramOnceTheCloseHandlingRan)
{
    for (const bool tray : {true, false})
        for (const bool noticeAnswered : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (tray ? "hidden in the tray" : "minimised on the task bar")
                         << ", notice answered " << noticeAnswered);
            StoppedStart start(DesktopOptions{.windowManager = true, .tray = tray});
            SKIP_WITHOUT_DESKTOP(start.desktop);
            ASSERT_NO_FATAL_FAILURE(start.begin(noticeAnswered));
            const DesktopSession& desktop = start.desktop;
            const ProgramFolder& folder = start.folder;
            VesperlineRun& run = *start.run;
            minimise(desktop, run.mainWindow());
            ASSERT_TRUE(DesktopSession::waitFor(
                [&] {
                    return !desktop.viewable(run.mainWindow()) ||
                           desktop.wmState(run.mainWindow()) == QStringLiteral("Iconic");
                },
                10s));
            ASSERT_FALSE(folder.iniValue(QStringLiteral("SaveHighWaterMark_Text")));

            ASSERT_TRUE(run.terminateAndWait()) << "still running after SIGTERM";
            EXPECT_EQ(run.exitCode(), 0);
            // The close handling saved the watermark and the position.
            EXPECT_TRUE(folder.iniValue(QStringLiteral("SaveHighWaterMark_Text")));
            EXPECT_TRUE(folder.iniValue(QStringLiteral("Form1_Left")));
        }
}

// A box moves as a window by its title bar: while the button is held. A click on its body moves
// nothing, so the next click presses its button; a drag moves it and ends with the release.
TEST(DesktopBox, AClickOnTheBodyIsNoMoveAndADragEndsWithTheRelease)
{
    for (const bool windowManager : {true, false})
        for (const bool drag : {false, true}) {
            SCOPED_TRACE(testing::Message() << "window manager " << windowManager << ", "
                                            << (drag ? "dragged" : "clicked"));
            StoppedStart start(DesktopOptions{.windowManager = windowManager});
            SKIP_WITHOUT_DESKTOP(start.desktop);
            ASSERT_NO_FATAL_FAILURE(start.begin(false));
            const DesktopSession& desktop = start.desktop;
            VesperlineRun& run = *start.run;
            QString box;
            ASSERT_TRUE(waitForBox(desktop, run, box));
            const std::optional<QRect> before = desktop.clientGeometry(box);
            ASSERT_TRUE(before);
            // The body right of the title, clear of the picture, the title and the text.
            const QPoint body(before->right() - 30, before->top() + 16);
            if (drag) {
                xdotool(desktop, QStringLiteral("mousemove %1 %2 mousedown 1 sleep 0.2 "
                                                "mousemove_relative 10 10 sleep 0.2 "
                                                "mousemove_relative 30 20 sleep 0.2 "
                                                "mousemove_relative 20 10 sleep 0.3 mouseup 1")
                                     .arg(body.x())
                                     .arg(body.y()));
            } else {
                clickAt(desktop, body);
            }
            DesktopSession::waitFor([] { return false; }, 700ms);
            // The pointer wanders off and back, as a user's does before the next click.
            xdotool(desktop, QStringLiteral("mousemove_relative 0 120 sleep 0.2 "
                                            "mousemove_relative 0 -120"));
            DesktopSession::waitFor([] { return false; }, 500ms);
            const std::optional<QRect> after = desktop.clientGeometry(box);
            ASSERT_TRUE(after);
            if (drag) {
                EXPECT_GT(after->left() - before->left(), 20);
                EXPECT_GT(after->top() - before->top(), 10);
            } else {
                EXPECT_EQ(after->topLeft(), before->topLeft()) << "a click moved the box";
            }
            // The second click presses "OK": the box goes and the start-up goes on to its end.
            ASSERT_NO_FATAL_FAILURE(clickBoxButton(desktop, run, box));
            EXPECT_TRUE(run.running());
        }
}

// The all-messages passphrase panel lies over the Params panel's first row: its body is opaque,
// so nothing of the row shows through it.
TEST(DesktopStart, ThePassphrasePanelHidesTheParamsRowUnderIt)
{
    DesktopSession desktop(DesktopOptions{.windowManager = true});
    SKIP_WITHOUT_DESKTOP(desktop);
    vl::test::NntpTestServer server;
    vl::test::NewsGroup group(vl::test::kNewsGroup);
    vl::test::generateOverview(1, 10, vl::test::kSecretSubject, 3, &group);
    server.serve(group);
    ProgramFolder folder(FolderSetup{.completeStart = true,
                                     .newsPort = server.port(),
                                     .throwKeyId = true,
                                     .sessionPassphrase = false,
                                     .position = std::nullopt});
    ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
    VesperlineRun run(desktop, folder);
    ASSERT_TRUE(run.started()) << run.output().toStdString();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return server.connections() > 0; }, 30s))
        << "never connected: " << run.output().toStdString();
    DesktopSession::waitFor([] { return false; }, 4s);
    const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
    ASSERT_TRUE(main);
    const auto windowShot = [&](const char* name) {
        const QImage window = desktop.screenshot().copy(*main);
        window.save(QStringLiteral(VL_BINARY_DIR "/desktop-%1.png").arg(QLatin1String(name)));
        return window;
    };

    clickAt(desktop, main->topLeft() + kParamsButton);
    DesktopSession::waitFor([] { return false; }, 1s);
    clickAt(desktop, main->topLeft() + kLockTick);
    DesktopSession::waitFor([] { return false; }, 500ms);
    const QImage open = windowShot("params-open");
    // The row is there to be hidden: the "Max msgs dl" field shows white where the panel comes.
    int white = 0;
    for (int y = kOverParamsRow.top(); y <= kOverParamsRow.bottom(); ++y)
        for (int x = kOverParamsRow.left(); x <= kOverParamsRow.right(); ++x)
            white += open.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    ASSERT_GT(white, 100) << "no Params field under the panel's place";

    clickAt(desktop, main->topLeft() + kDecryptOnlyTick);
    DesktopSession::waitFor([] { return false; }, 1s);
    const QImage covered = windowShot("passphrase-panel");
    const QColor body = covered.pixelColor(kPassphrasePanelBody);
    EXPECT_NE(body, QColor(Qt::white));
    int through = 0;
    for (const QRect& area : {kOverParamsRow, kBelowPanelButtons})
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                through += covered.pixelColor(x, y) != body ? 1 : 0;
    EXPECT_EQ(through, 0) << "the Params panel shows through the passphrase panel";
    ASSERT_TRUE(run.terminateAndWait());
}

// A whole start-up to the connection: the session prompt (the modal box), then the key-id note
// (the non-modal box), each seen above the main window; the Params panel drawn whole with the
// key-id strip shown; and a Check for Messages that finds the waiting messages.
TEST(DesktopStart, BothBoxesShowAboveTheMainWindowAndTheCheckFindsTheMessages)
{
    for (const bool windowManager : {true, false}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
        DesktopSession desktop(DesktopOptions{.windowManager = windowManager});
        SKIP_WITHOUT_DESKTOP(desktop);
        vl::test::NntpTestServer server;
        vl::test::NewsGroup group(vl::test::kNewsGroup);
        const auto articles =
            vl::test::generateOverview(1, 40, vl::test::kSecretSubject, 19, &group);
        server.serve(group);
        ProgramFolder folder(FolderSetup{.completeStart = true,
                                         .newsPort = server.port(),
                                         .throwKeyId = false,
                                         .sessionPassphrase = true,
                                         .position = std::nullopt});
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        VesperlineRun run(desktop, folder);
        ASSERT_TRUE(run.started()) << run.output().toStdString();

        QString prompt;
        ASSERT_TRUE(waitForBox(desktop, run, prompt)) << "no session prompt";
        EXPECT_TRUE(DesktopSession::waitFor([&] { return boxShows(desktop, prompt); }, 5s))
            << "the session prompt is hidden";
        press(desktop, "x");
        press(desktop, "Return");

        QString note;
        ASSERT_TRUE(waitForBox(desktop, run, note, prompt)) << run.output().toStdString();
        EXPECT_TRUE(DesktopSession::waitFor([&] { return boxShows(desktop, note); }, 5s))
            << "the key-id note is hidden behind the main window";
        clickBoxButton(desktop, run, note);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return server.connections() > 0; }, 30s))
            << "never connected: " << run.output().toStdString();
        ASSERT_TRUE(DesktopSession::waitFor([&] { return boxesOf(desktop, run).isEmpty(); }, 10s));

        const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
        ASSERT_TRUE(main);
        // Wait for the start-up's end ("Connected to server!" and its pause).
        DesktopSession::waitFor([] { return false; }, 4s);
        clickAt(desktop, main->topLeft() + kParamsButton);
        DesktopSession::waitFor([] { return false; }, 1s);
        const QImage screen = desktop.screenshot();
        ASSERT_FALSE(screen.isNull());
        const QImage window = screen.copy(*main);
        // Kept in the build tree, to be looked at when this fails.
        window.save(QStringLiteral(VL_BINARY_DIR "/desktop-params-%1.png")
                        .arg(windowManager ? QStringLiteral("wm") : QStringLiteral("bare")));
        const QRect panel = kParamsPanel;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            EXPECT_TRUE(isNavy(window.pixel(panel.left(), y))) << "left edge covered at " << y;
            EXPECT_TRUE(isNavy(window.pixel(panel.right(), y))) << "right edge covered at " << y;
        }
        for (int x = panel.left(); x <= panel.right(); ++x) {
            EXPECT_TRUE(isNavy(window.pixel(x, panel.top()))) << "top edge covered at " << x;
            if (x < kLockStrip.left() || x > kLockStrip.right()) {
                EXPECT_TRUE(isNavy(window.pixel(x, panel.bottom())))
                    << "bottom edge covered at " << x;
            }
        }
        int yellow = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                yellow += isWarningYellow(window.pixel(x, y)) ? 1 : 0;
        EXPECT_EQ(yellow, 0) << "the key-id strip shows through the panel";
        // And the strip itself is there, outside the panel.
        EXPECT_TRUE(isWarningYellow(window.pixel(panel.right() + 10, 201)));

        clickAt(desktop, main->topLeft() + kParamsButton);
        DesktopSession::waitFor([] { return false; }, 1s);
        clickAt(desktop, main->topLeft() + kCheckButton);
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] { return folder.logText().contains(QStringLiteral("'Check for Messages' ended")); },
            30s))
            << folder.logText().toStdString() << run.output().toStdString();
        // Every match after the stored watermark (1) is logged, and nothing else.
        const QString log = folder.logText();
        int matches = 0;
        for (const vl::test::GeneratedArticle& a : articles) {
            const QString line = QStringLiteral("  Msg# = %1, ").arg(a.number);
            const bool expected = a.number > 1 && vl::test::isMatch(a.kind);
            matches += expected ? 1 : 0;
            EXPECT_EQ(log.contains(line), expected) << a.number;
        }
        EXPECT_GT(matches, 0);

        // The key listing and the passphrase test started the home's agent; the close ends it.
        EXPECT_TRUE(folder.agentRunning());
        ASSERT_TRUE(run.terminateAndWait());
        EXPECT_FALSE(folder.agentRunning()) << "the gpg-agent outlived the program";
    }
}

} // namespace
