#include "desktop_clicks.h"
#include "desktop_session.h"
#include "file_helpers.h"
#include "folder_web_server.h"
#include "gpg_test_home.h"
#include "nntp_test_server.h"
#include "nym_server_key.h"
#include "program_fixture.h"
#include "stunnel_fixture.h"
#include "test_paths.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::test::DesktopOptions;
using vl::test::DesktopSession;
using vl::test::FolderSetup;
using vl::test::ProgramFolder;
using vl::test::readAll;
using vl::test::VesperlineRun;
using vl::test::writeAll;
using namespace vl::test::clicks;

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

// Turns the point into text such as "120,90", so a failed comparison prints readable values and a
// window without a position shows as "none".
std::string describe(const std::optional<QPoint>& p)
{
    return p ? QStringLiteral("%1,%2").arg(p->x()).arg(p->y()).toStdString() : "none";
}

// A missing key becomes "(none)", so a comparison with "120" fails with a clear message instead of
// dereferencing an empty optional.
std::string ini(const ProgramFolder& folder, const char* key)
{
    return folder.iniValue(QLatin1String(key)).value_or(QStringLiteral("(none)")).toStdString();
}

// The low limit on blue is what keeps white out: (255, 255, 0) passes, (255, 255, 255) does not.
bool isWarningYellow(QRgb c)
{
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) < 30;
}

void xdotool(const DesktopSession& desktop, const QString& commands)
{
    desktop.tool(QStringLiteral("xdotool"), commands.split(QLatin1Char(' ')));
}

// The program on a desktop, its start-up stopped at the notice about the missing trusted key.
struct StoppedStart
{
    // A default FolderSetup has completeStart off, which is what makes the start-up stop at the
    // notice. Starting the program is left to begin(), because fatal assertions need a function
    // returning void and cannot stand in a constructor.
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

    // The order of these members matters. The run keeps a reference to the desktop, and members
    // are destroyed in reverse, so the run goes first, then its folder, then the desktop.
    DesktopSession desktop;
    ProgramFolder folder;
    std::unique_ptr<VesperlineRun> run;
};

TEST(DesktopWindow, ThePositionSurvivesThreeCloseAndStartRoundsUnmoved)
{
    // The frame's corner is what gets compared, and a window manager may put a frame around the
    // window, so the position has to hold both with one and without.
    for (const bool windowManager : {true, false}) {
        DesktopSession desktop(DesktopOptions{.windowManager = windowManager});
        SKIP_WITHOUT_DESKTOP(desktop);
        const QPoint stored(120, 90);
        // The folder outlives the rounds while each round starts a new process, so round 2 starts
        // from what round 1 saved. An offset added at each save would pile up: 20 pixels too many
        // would turn a top of 90 into 110 and then 130.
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
            // The first wait ends as soon as the frame is in place; this second look after half a
            // second catches a move that comes late.
            EXPECT_EQ(describe(desktop.frameTopLeft(run.mainWindow())), describe(stored));
            // The values are read only after the program has ended, so they are the ones its
            // closing left behind and not just the stored ones it started with.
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
    // The notice has to be answered first. It is also one of the other viewable windows, and the
    // step below expects the tray icon to be the only one.
    ASSERT_NO_FATAL_FAILURE(start.begin(true));
    const DesktopSession& desktop = start.desktop;
    VesperlineRun& run = *start.run;

    minimise(desktop, run.mainWindow());
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !desktop.viewable(run.mainWindow()); }, 10s));
    QString icon;
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            const QStringList shown = run.otherViewableWindows();
            // value(0) gives an empty string for an empty list, so polling before the icon appears
            // does no harm. The wait succeeds only with exactly one window, and icon then holds
            // that window.
            icon = shown.value(0);
            return shown.size() == 1;
        },
        10s))
        << "no tray icon";
    // Qt prints this warning when a tray icon is made visible without an image; the icon's window
    // alone would not reveal that.
    EXPECT_FALSE(run.output().contains(QStringLiteral("No Icon set")));

    const std::optional<QRect> at = desktop.clientGeometry(icon);
    ASSERT_TRUE(at);
    clickAt(desktop, at->center());
    // Both conditions are needed: the window must be on the screen again, and the window manager
    // must no longer hold it as iconic or withdrawn.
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
    // Looks again after a pause, so that a window which turns iconic and is hidden or restored a
    // moment later fails the test.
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
            // Each of the four combinations gets a fresh folder, because the watermark key must be
            // absent at the start of every one.
            StoppedStart start(DesktopOptions{.windowManager = true, .tray = tray});
            SKIP_WITHOUT_DESKTOP(start.desktop);
            ASSERT_NO_FATAL_FAILURE(start.begin(noticeAnswered));
            const DesktopSession& desktop = start.desktop;
            const ProgramFolder& folder = start.folder;
            VesperlineRun& run = *start.run;
            minimise(desktop, run.mainWindow());
            // Either sign is accepted since the two cases differ: hidden in the tray the window is
            // not viewable, on the task bar its state is Iconic.
            ASSERT_TRUE(DesktopSession::waitFor(
                [&] {
                    return !desktop.viewable(run.mainWindow()) ||
                           desktop.wmState(run.mainWindow()) == QStringLiteral("Iconic");
                },
                10s));
            // Checked before the signal, so that finding the key afterwards proves it was written
            // while closing.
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

// The first start of a folder opens the window centred on the desktop and then moves it to its
// place; the start's first box is centred on the window there, never left where the window was.
// The window manager frames and moves the window a little later, so a few starts are looked at
// (the optimised build's start asks its question soon enough to show the fault most times).
TEST(DesktopStart, TheFirstBoxIsCentredOnTheWindowAtItsPlace)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "start " << round + 1);
        DesktopSession desktop(DesktopOptions{.windowManager = true});
        SKIP_WITHOUT_DESKTOP(desktop);
        // A folder without an identity: the start asks whether to set one up.
        ProgramFolder folder(FolderSetup{.completeStart = true,
                                         .newsPort = 119,
                                         .throwKeyId = true,
                                         .sessionPassphrase = false,
                                         .position = std::nullopt});
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        QString ini = QString::fromUtf8(readAll(folder.path() + QStringLiteral("vesperline.ini")));
        ini.remove(QRegularExpression(
            QStringLiteral("(UsersPublicKeys|StaticSubjectEB)_Text=[^\\n]*\\n")));
        writeAll(folder.path() + QStringLiteral("vesperline.ini"), ini.toUtf8());
        VesperlineRun run(desktop, folder);
        ASSERT_TRUE(run.started()) << run.output().toStdString();
        QString box;
        ASSERT_TRUE(waitForBox(desktop, run, box));
        DesktopSession::waitFor([] { return false; }, 300ms);
        const std::optional<QPoint> frame = desktop.frameTopLeft(run.mainWindow());
        const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
        const std::optional<QRect> shown = desktop.clientGeometry(box);
        ASSERT_TRUE(frame && main && shown);
        EXPECT_EQ(*frame, QPoint(10, 10));
        // Within the frame's title bar of the client area's centre.
        const QPoint offset = shown->center() - main->center();
        EXPECT_LE(std::abs(offset.x()), 30) << describe(shown->topLeft());
        EXPECT_LE(std::abs(offset.y()), 30) << describe(shown->topLeft());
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
        // The server must exist before the folder, which stores its port, and must already be
        // serving the group when the program connects. Being declared before the run, it also
        // outlives it if an assertion ends the test early.
        vl::test::NntpTestServer server;
        vl::test::NewsGroup group(vl::test::kNewsGroup);
        const auto articles =
            vl::test::generateOverview(1, 40, vl::test::kSecretSubject, 19, &group);
        server.serve(group);
        // The three switches are the opposite of the FolderSetup defaults: a complete start, a
        // session passphrase to prompt for, and a key id that is not thrown.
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
        // Typed only after the prompt was looked for on the screen, since the keys go to the
        // focused window. One character and Return answer it.
        press(desktop, "x");
        press(desktop, "Return");

        QString note;
        // Passing prompt keeps a session prompt that is still closing from being taken for the
        // key-id note.
        ASSERT_TRUE(waitForBox(desktop, run, note, prompt)) << run.output().toStdString();
        EXPECT_TRUE(DesktopSession::waitFor([&] { return boxShows(desktop, note); }, 5s))
            << "the key-id note is hidden behind the main window";
        clickBoxButton(desktop, run, note);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return server.connections() > 0; }, 30s))
            << "never connected: " << run.output().toStdString();
        ASSERT_TRUE(DesktopSession::waitFor([&] { return boxesOf(desktop, run).isEmpty(); }, 10s));

        // Measured once and used for the later clicks and for cutting out the picture, so the
        // window must stay where it is from here on.
        const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
        ASSERT_TRUE(main);
        // Wait for the start-up's end ("Connected to server!" and its pause).
        DesktopSession::waitFor([] { return false; }, 4s);
        clickAt(desktop, main->topLeft() + kParamsButton);
        DesktopSession::waitFor([] { return false; }, 1s);
        const QImage screen = desktop.screenshot();
        ASSERT_FALSE(screen.isNull());
        // Cutting the window out of the screenshot makes its top left corner (0, 0), so
        // kParamsPanel can be used on the pixels directly.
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
            // Only the bottom edge has columns left out, 219 to 438. The rest of it, 159 to 218
            // and 439 to 730, must be navy like the other three edges.
            if (x < kLockStrip.left() || x > kLockStrip.right()) {
                EXPECT_TRUE(isNavy(window.pixel(x, panel.bottom())))
                    << "bottom edge covered at " << x;
            }
        }
        // Counts over the whole panel, edges included, and asserts once, so a strip showing
        // through gives one message and not one for each of its pixels.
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
        // The log is read for the comparison only after this closing line has appeared, so a
        // message missing from it was really not reported and is not just late.
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] { return folder.logText().contains(QStringLiteral("'Check for Messages' ended")); },
            30s))
            << folder.logText().toStdString() << run.output().toStdString();
        // Every match after the stored watermark (1) is logged, and nothing else.
        const QString log = folder.logText();
        int matches = 0;
        for (const vl::test::GeneratedArticle& a : articles) {
            // The text around the number makes the search exact: "= 4, " is found neither in "=
            // 40, " nor in "= 14, ".
            const QString line = QStringLiteral("  Msg# = %1, ").arg(a.number);
            const bool expected = a.number > 1 && vl::test::isMatch(a.kind);
            matches += expected ? 1 : 0;
            EXPECT_EQ(log.contains(line), expected) << a.number;
        }
        // If no generated article were a match, the loop would pass with an empty result; this
        // makes sure that something had to be found.
        EXPECT_GT(matches, 0);

        // The key listing and the passphrase test started the home's agent; the close ends it.
        EXPECT_TRUE(folder.agentRunning());
        ASSERT_TRUE(run.terminateAndWait());
        EXPECT_FALSE(folder.agentRunning()) << "the gpg-agent outlived the program";
    }
}

// The commands of the README's "First run" section: its indented lines that start a command,
// continuation lines joined.
QStringList guideCommands()
{
    const QString readme = QString::fromUtf8(readAll(QStringLiteral(VL_SOURCE_DIR "/README.md")));
    const qsizetype start = readme.indexOf(QStringLiteral("## First run"));
    const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    static const QRegularExpression indented(QStringLiteral("^ {4,}(\\S.*)$"));
    QStringList found;
    QString pending;
    for (const QString& line : readme.mid(start, end - start).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = indented.match(line);
        if (!m.hasMatch())
            continue;
        const QString text = m.captured(1);
        // A list item's indented continuation is prose, not a command.
        if (pending.isEmpty() && !text.startsWith(QLatin1String("GnuPG/")) &&
            !text.startsWith(QLatin1String("cmake ")))
            continue;
        pending += text;
        if (pending.endsWith(QLatin1Char('\\'))) {
            pending.chop(1);
            continue;
        }
        found << pending.simplified();
        pending.clear();
    }
    return found;
}

// Runs a command line of the guide with sh in the folder; false (with its output) when it failed.
bool runCommand(const QString& line, const QString& folder, const QProcessEnvironment& env,
                QString& output)
{
    QProcess sh;
    sh.setProcessEnvironment(env);
    sh.setWorkingDirectory(folder);
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.setStandardInputFile(QProcess::nullDevice());
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    const bool done = sh.waitForFinished(120000);
    output = QString::fromLocal8Bit(sh.readAll());
    return done && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
}

// The middle of a box's first (or only) and second button.
QPoint firstButton(const QRect& box)
{
    return {box.center().x() - 36, box.bottom() - 15};
}
QPoint secondButton(const QRect& box)
{
    return {box.center().x() + 37, box.bottom() - 15};
}

enum class Button
{
    Only,
    First,
    Second
};

// Waits for the next box of the program and presses one of its buttons.
void answerBox(const DesktopSession& desktop, const VesperlineRun& run, Button button,
               const char* what)
{
    SCOPED_TRACE(what);
    QString box;
    ASSERT_TRUE(waitForBox(desktop, run, box)) << "no box: " << run.output().toStdString();
    DesktopSession::waitFor([] { return false; }, 500ms);
    const std::optional<QRect> g = desktop.clientGeometry(box);
    ASSERT_TRUE(g);
    clickAt(desktop, button == Button::Only    ? QPoint(g->center().x(), g->bottom() - 16)
                     : button == Button::First ? firstButton(*g)
                                               : secondButton(*g));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return !boxesOf(desktop, run).contains(box); }, 10s))
        << "the box stayed";
}

// Clicks a field of the main window and replaces its text by typing.
void pause(std::chrono::milliseconds time)
{
    DesktopSession::waitFor([] { return false; }, time);
}

void typeText(const DesktopSession& desktop, const QString& text)
{
    desktop.tool(QStringLiteral("xdotool"),
                 {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void typeInto(const DesktopSession& desktop, const QRect& main, QPoint field, const QString& text)
{
    clickAt(desktop, main.topLeft() + field);
    pause(200ms);
    press(desktop, "ctrl+a");
    typeText(desktop, text);
    pause(200ms);
}

// Places in the main window and its Params panel (at 159,142) where the guide's fields lie.
constexpr QPoint kUserDefGpgPathsTick(159 + 292 + 8, 142 + 150 + 10);
constexpr QPoint kUseStunnelTick(159 + 292 + 8, 142 + 84 + 10);
constexpr QPoint kKeyNameField(159 + 540, 142 + 43);
constexpr QPoint kSecretSubjectField(159 + 540, 142 + 69);
constexpr QPoint kHostField(159 + 260, 142 + 43);
constexpr QPoint kPortField(159 + 520, 142 + 17);
constexpr QPoint kHighWmField(159 + 120, 142 + 17);
constexpr QPoint kParamsOk(159 + 60 + 178, 142 + 202 - 30 + 13);
constexpr QPoint kWorkArea(400, 330);
constexpr QPoint kMintButton(631, 496);
// pingrove's window: its address list and its two buttons.
constexpr QPoint kStatsList(87 + 251 - 9, 164 + 10);
constexpr QPoint kUpdateStats(87 + 43, 225 + 11);
constexpr QPoint kFetcherClose(87 + 88 + 43, 225 + 11);

// The README's first-run guide, followed as a new user follows it, on a fresh program folder laid
// out by its own command: the keys imported with its commands, the Params filled in, the quit and
// the new start, the tunnel, a check that finds the messages, pingrove's update, the two header
// files, and a mint sent through the stand-in Mixmaster. A step of the guide that no longer fits
// the program fails here.
TEST(DesktopFirstRun, TheReadmeStepsLeadFromAFreshFolderToACheckAndASend)
{
    DesktopSession desktop(DesktopOptions{.windowManager = true});
    SKIP_WITHOUT_DESKTOP(desktop);
    const vl::test::NymServer* nymServer = vl::test::NymServer::get();
    const vl::test::GpgTestKeys* keys = vl::test::GpgTestKeys::get();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!nymServer || !keys || python.isEmpty())
        GTEST_SKIP() << "needs gpg and python3";

    const QStringList guide = guideCommands();
    ASSERT_EQ(guide.size(), 3) << guide.join('\n').toStdString();
    const QString layOut = guide[2];
    ASSERT_TRUE(layOut.startsWith(QLatin1String("cmake "))) << layOut.toStdString();

    // A fresh folder, laid out by the guide's own command (the built programs in place of the
    // development build's).
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vlfrXXXXXX"));
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    QString output;
    QString command = layOut;
    command.replace(QLatin1String("build/dev/program"), QLatin1String(VL_PROGRAM_FOLDER));
    ASSERT_TRUE(runCommand(command, QStringLiteral(VL_SOURCE_DIR), env, output))
        << command.toStdString() << "\n"
        << output.toStdString();
    const QString p = home.path() + QStringLiteral("/second-nym/");
    ASSERT_TRUE(QFileInfo::exists(p + QStringLiteral("vesperline")));
    const auto killAgent = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("gpgconf"),
                          {QStringLiteral("--homedir"), p + QStringLiteral("GnuPG"),
                           QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    });

    // Steps 1 and 2: the nym server's key as trustedkey.asc and the user's key pair, each
    // imported with the guide's command.
    writeAll(p + QStringLiteral("System/trustedkey.asc"),
             vl::test::runTestGpg(nymServer->home(),
                                  {QStringLiteral("--armor"), QStringLiteral("--export"),
                                   nymServer->fingerprint()}));
    const vl::test::TestKey& user = keys->key("user");
    {
        vl::test::GpgTestHome source;
        ASSERT_TRUE(source.ok());
        writeAll(p + QStringLiteral("my-nym-secret.asc"),
                 vl::test::runTestGpg(source.home(),
                                      {QStringLiteral("--armor"),
                                       QStringLiteral("--export-secret-keys"), user.fingerprint},
                                      QString::fromLatin1(vl::test::kUserPassphrase)));
    }
    for (const QString& import : {guide[0], guide[1]})
        ASSERT_TRUE(runCommand(import, p, env, output)) << import.toStdString() << "\n"
                                                        << output.toStdString();

    // The news server with the backlog, and the log switch of step 5.
    vl::test::NntpTestServer server;
    vl::test::NewsGroup group(vl::test::kNewsGroup);
    const auto articles = vl::test::generateOverview(1, 30, vl::test::kSecretSubject, 7, &group);
    server.serve(group);
    // Step 4: the news server behind TLS with a certificate of its own, and the tunnel's file
    // pointed at it, with an accept port that nothing here uses.
    vl::test::TestCertificates certificates;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(home.path(), certificates, &error))
        << error.toStdString();
    vl::test::StunnelServer tls;
    ASSERT_TRUE(tls.start(home.path(), certificates, server.port(), &error)) << error.toStdString();
    const int acceptPort = vl::test::freeLoopbackPort();
    QByteArray tunnel = readAll(p + QStringLiteral("Stunnel/rec-nntps.cfg"));
    for (const auto& [shipped, own] :
         {std::pair{QByteArray("accept = 127.0.0.1:1119"),
                    "accept = 127.0.0.1:" + QByteArray::number(acceptPort)},
          std::pair{QByteArray("connect = news.example.org:563"),
                    "connect = 127.0.0.1:" + QByteArray::number(tls.port())},
          std::pair{QByteArray("checkHost = news.example.org"),
                    QByteArray("checkHost = localhost")},
          std::pair{QByteArray("CAfile = /etc/ssl/certs/ca-certificates.crt"),
                    "CAfile = " + certificates.caFile.toUtf8()}}) {
        ASSERT_TRUE(tunnel.contains(shipped)) << shipped.constData();
        tunnel.replace(shipped, own);
    }
    writeAll(p + QStringLiteral("Stunnel/rec-nntps.cfg"), tunnel);

    QByteArray param = readAll(p + QStringLiteral("param.txt"));
    ASSERT_TRUE(param.contains("# logfile=1"));
    writeAll(p + QStringLiteral("param.txt"), param + "logfile=1\n");

    // The first start: the offer of the set-up, answered "No"; then step 3 in Params.
    {
        VesperlineRun run(desktop, p);
        ASSERT_TRUE(run.started()) << run.output().toStdString();
        ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "the set-up's offer"));
        const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
        ASSERT_TRUE(main);
        clickAt(desktop, main->topLeft() + kParamsButton);
        pause(1s);
        clickAt(desktop, main->topLeft() + kLockTick);
        pause(500ms);
        clickAt(desktop, main->topLeft() + kUserDefGpgPathsTick);
        typeInto(desktop, *main, kKeyNameField, QStringLiteral("Vesper User"));
        typeInto(desktop, *main, kSecretSubjectField, QLatin1String(vl::test::kSecretSubject));
        typeInto(desktop, *main, kHostField, QStringLiteral("127.0.0.1"));
        typeInto(desktop, *main, kPortField, QString::number(acceptPort));
        clickAt(desktop, main->topLeft() + kUseStunnelTick);
        clickAt(desktop, main->topLeft() + kParamsOk);
        ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "Quit program?"));
        ASSERT_TRUE(run.waitForEnd(30s)) << "the program did not quit";
    }
    {
        const QSettings stored(p + QStringLiteral("vesperline.ini"), QSettings::IniFormat);
        EXPECT_EQ(stored.value(QStringLiteral("Form1/UsersPublicKeys_Text")).toString(),
                  QStringLiteral("Vesper User"));
        for (const char* tick :
             {"Form1/UserDefGpgPaths_Checked", "Form1/UseRetrieveStunnelCB_Checked"})
            EXPECT_EQ(stored.value(QLatin1String(tick)).toString().toLower(),
                      QStringLiteral("true"))
                << tick;
    }

    // Step 6's files: the statistics addresses, the send headers and the header template.
    const QString www = home.path() + QStringLiteral("/www");
    ASSERT_TRUE(QDir().mkpath(www + QStringLiteral("/stats")));
    for (const char* name : {"allpingers.txt", "pubring.mix", "mlist.txt", "mlist2.txt",
                             "rlist.txt", "rlist2.txt", "type2.list"})
        writeAll(www + QStringLiteral("/stats/") + QLatin1String(name), QByteArray(name) + "\n");
    vl::test::FolderWebServer web;
    const int webPort = web.start(python, www);
    ASSERT_NE(webPort, 0);
    const QByteArray stats = "http://127.0.0.1:" + QByteArray::number(webPort) + "/stats/";
    writeAll(p + QStringLiteral("Mixmaster/System/StatURLs.txt"), stats + "\n");
    writeAll(p + QStringLiteral("Mixmaster/System/StatAllPinger.txt"), stats + "allpingers.txt\n");

    QByteArray sendHeaders = readAll(p + QStringLiteral("System/SendHeaders.txt"));
    for (const auto& [example, own] : {std::pair{"# To: send@lorvik.example", "To: send@nym.test"},
                                       std::pair{"# Chain: *,*,*", "Chain: *,*,*"},
                                       std::pair{"# Subject: No Subject", "Subject: No Subject"}}) {
        ASSERT_TRUE(sendHeaders.contains(example)) << example;
        sendHeaders.replace(example, own);
    }
    writeAll(p + QStringLiteral("System/SendHeaders.txt"), sendHeaders);
    QByteArray mintHeaders = readAll(p + QStringLiteral("System/MintHeaders.txt"));
    ASSERT_TRUE(mintHeaders.contains("your-nym-name-here"));
    mintHeaders.replace("your-nym-name-here", "vesper");
    writeAll(p + QStringLiteral("System/MintHeaders.txt"), mintHeaders);

    // Mixmaster and its mail sender: the stand-ins, recording what they were given.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VL_STANDINS_DIR "/mix"), p + QStringLiteral("Mixmaster/mix")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_STANDINS_DIR "/sendmail"),
                            p + QStringLiteral("Mixmaster/sendmail/sendmail")));
    const QString record = home.path() + QStringLiteral("/sent.txt");
    QProcessEnvironment standIns;
    standIns.insert(QStringLiteral("VL_STANDIN_RECORD"), record);
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        qunsetenv(proxy);

    // pingrove from the Mixmaster folder: an address picked, "Update Stats", then "Close".
    {
        QProcess fetcher;
        QProcessEnvironment fetcherEnv = desktop.environment();
        fetcherEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            fetcherEnv.remove(QLatin1String(proxy));
        fetcher.setProcessEnvironment(fetcherEnv);
        fetcher.setWorkingDirectory(p + QStringLiteral("Mixmaster"));
        fetcher.setStandardInputFile(QProcess::nullDevice());
        fetcher.start(QStringLiteral("./pingrove"), {});
        ASSERT_TRUE(fetcher.waitForStarted(10000));
        QString window;
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] {
                for (const QString& w :
                     desktop.windowsOf(fetcher.processId(), QStringLiteral("^Pingrove$")))
                    if (desktop.viewable(w)) {
                        window = w;
                        return true;
                    }
                return false;
            },
            30s));
        pause(1s);
        const std::optional<QRect> g = desktop.clientGeometry(window);
        ASSERT_TRUE(g);
        // The address picked from the list, which holds the lines of StatURLs.txt.
        clickAt(desktop, g->topLeft() + kStatsList);
        pause(700ms);
        press(desktop, "Down");
        press(desktop, "Return");
        pause(500ms);
        clickAt(desktop, g->topLeft() + kUpdateStats);
        // Kept in the build tree, to be looked at when this fails.
        const auto shot = qScopeGuard([&] {
            desktop.screenshot().save(
                QStringLiteral(VL_BINARY_DIR "/desktop-first-run-pingrove.png"));
        });
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] { return QFileInfo::exists(p + QStringLiteral("Mixmaster/timelog.txt")); }, 60s))
            << "pingrove wrote no timelog.txt";
        pause(2s);
        clickAt(desktop, g->topLeft() + kFetcherClose);
        ASSERT_TRUE(fetcher.waitForFinished(30000)) << "pingrove did not close";
        fetcher.kill();
    }
    EXPECT_EQ(readAll(p + QStringLiteral("Mixmaster/type2.list")), "type2.list\n");

    // The second start connects by itself; the key-id note is answered.
    VesperlineRun run(desktop, p, standIns);
    ASSERT_TRUE(run.started()) << run.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::Only, "the key-id note"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return server.connections() > 0; }, 30s))
        << "never connected: " << run.output().toStdString();
    pause(4s);
    const std::optional<QRect> main = desktop.clientGeometry(run.mainWindow());
    ASSERT_TRUE(main);

    // Step 5: the start brought "High WM" to the server's highest; the backlog after article 1
    // is looked through by entering 1.
    clickAt(desktop, main->topLeft() + kParamsButton);
    pause(1s);
    clickAt(desktop, main->topLeft() + kLockTick);
    pause(500ms);
    typeInto(desktop, *main, kHighWmField, QStringLiteral("1"));
    clickAt(desktop, main->topLeft() + kParamsOk);
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::Second, "Quit program? No"));
    pause(1s);
    clickAt(desktop, main->topLeft() + kCheckButton);
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            return QString::fromLatin1(readAll(p + QStringLiteral("System/log.txt")))
                .contains(QStringLiteral("'Check for Messages' ended"));
        },
        30s))
        << run.output().toStdString();
    const QString log = QString::fromLatin1(readAll(p + QStringLiteral("System/log.txt")));
    int matches = 0;
    for (const vl::test::GeneratedArticle& a : articles) {
        const bool expected = a.number > 1 && vl::test::isMatch(a.kind);
        matches += expected ? 1 : 0;
        EXPECT_EQ(log.contains(QStringLiteral("  Msg# = %1, ").arg(a.number)), expected)
            << a.number;
    }
    EXPECT_GT(matches, 0);

    // Step 6's send: a message in the work area, "Mint/Send Message", the "To:" and "Subject:"
    // lines filled in while the box waits, the questions and the passphrase.
    pause(1s);
    clickAt(desktop, main->topLeft() + kWorkArea);
    press(desktop, "ctrl+a");
    press(desktop, "Delete");
    typeText(desktop, QStringLiteral("Hello from the first run"));
    clickAt(desktop, main->topLeft() + kMintButton);
    QString headerBox;
    ASSERT_TRUE(waitForBox(desktop, run, headerBox)) << run.output().toStdString();
    pause(500ms);
    clickAt(desktop, main->topLeft() + kWorkArea);
    press(desktop, "ctrl+Home");
    press(desktop, "Down");
    press(desktop, "End");
    typeText(desktop, QStringLiteral("alice@example.org"));
    press(desktop, "Down");
    press(desktop, "End");
    typeText(desktop, QStringLiteral("First run"));
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "the header step"));
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "the mint question"));
    QString entry;
    ASSERT_TRUE(waitForBox(desktop, run, entry));
    pause(500ms);
    typeText(desktop, QLatin1String(vl::test::kUserPassphrase));
    press(desktop, "Return");
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "the send question"));
    ASSERT_NO_FATAL_FAILURE(answerBox(desktop, run, Button::First, "the Mixmaster headers"));
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return readAll(record).contains("-----END PGP MESSAGE-----"); }, 60s))
        << "nothing reached the stand-in mix: " << run.output().toStdString();

    // What mix sent: the send headers, then the message, which the nym server can read.
    const QByteArray sent = readAll(record);
    EXPECT_TRUE(sent.contains("To: send@nym.test")) << sent.constData();
    EXPECT_TRUE(sent.contains("Chain: *,*,*"));
    const qsizetype begin = sent.indexOf("-----BEGIN PGP MESSAGE-----");
    const qsizetype end = sent.indexOf("-----END PGP MESSAGE-----");
    ASSERT_GE(begin, 0);
    const QByteArray armour =
        QByteArray(sent.mid(begin, end - begin) + "-----END PGP MESSAGE-----\n")
            .replace("\r\n", "\n");
    const vl::test::NymServer::Opened opened = nymServer->open(armour);
    EXPECT_TRUE(opened.plain.contains("From: vesper@lorvik.example")) << opened.plain.constData();
    EXPECT_TRUE(opened.plain.contains("To: alice@example.org"));
    EXPECT_TRUE(opened.plain.contains("Subject: First run"));
    EXPECT_TRUE(opened.plain.contains("Hello from the first run"));
    ASSERT_TRUE(run.terminateAndWait());
}

} // namespace
