#include "desktop_clicks.h"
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
using namespace vl::test::clicks;

// The main window's size and the Params panel's place in it, as the window lays them out.
constexpr QRect kParamsPanel(159, 142, 572, 202);
constexpr QRect kLockStrip(159 + 60, 142 + 202 - 30, 220, 26);
constexpr QPoint kParamsButton(845, 496);
constexpr QPoint kCheckButton(169, 496);

std::string describe(const std::optional<QPoint>& p)
{
    return p ? QStringLiteral("%1,%2").arg(p->x()).arg(p->y()).toStdString() : "none";
}

std::string ini(const ProgramFolder& folder, const char* key)
{
    return folder.iniValue(QLatin1String(key)).value_or(QStringLiteral("(none)")).toStdString();
}

bool isWarningYellow(QRgb c)
{
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) < 30;
}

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
