// Clicks during the waits of an operation, as a user makes them on a real desktop: the window
// keeps painting, and nothing but what the operation itself waits on takes the click.

#include "desktop_clicks.h"
#include "desktop_session.h"
#include "nntp_test_server.h"
#include "nym_server_key.h"
#include "program_fixture.h"
#include "qt_printers.h"
#include "test_paths.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace vl::test::clicks;
using vl::test::DesktopOptions;
using vl::test::DesktopSession;
using vl::test::FolderSetup;
using vl::test::ProgramFolder;
using vl::test::VesperlineRun;

// The controls as the main window lays them out.
constexpr QPoint kCheckButton(169, 496);
constexpr QPoint kDownloadButton(323, 496);
constexpr QPoint kDecryptButton(477, 496);
constexpr QPoint kMintButton(631, 496);
constexpr QPoint kCloseButton(754, 496);
constexpr QPoint kParamsButton(845, 496);
constexpr QPoint kClearTool(23, 209);
constexpr QPoint kClearGridTool(67, 209);
constexpr QPoint kReceivedTool(186, 209);
constexpr QPoint kSignTool(310, 209);
constexpr QPoint kVerifyTool(349, 209);
constexpr QPoint kSymmetricTool(388, 209);
constexpr QPoint kWorkArea(400, 346);
// The record window's scrub button and its memo.
constexpr QPoint kScrubButton(605, 451);
constexpr QPoint kRecordMemo(300, 8);

void rightClickAt(const DesktopSession& desktop, QPoint onScreen)
{
    desktop.tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                  QString::number(onScreen.y()), QStringLiteral("click"), QStringLiteral("3")});
}

void doubleClickAt(const DesktopSession& desktop, QPoint onScreen)
{
    desktop.tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(onScreen.x()),
                  QString::number(onScreen.y()), QStringLiteral("click"),
                  QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
}

// The first button of a two-button box, left of its foot's centre.
void clickFirstOfTwo(const DesktopSession& desktop, const QString& box)
{
    const std::optional<QRect> g = desktop.clientGeometry(box);
    ASSERT_TRUE(g);
    clickAt(desktop, QPoint(g->center().x() - 36, g->bottom() - 16));
}

void typeText(const DesktopSession& desktop, const char* text)
{
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QLatin1String(text)});
}

void pauseFor(std::chrono::milliseconds time)
{
    DesktopSession::waitFor([] { return false; }, time);
}

// Every file of the folder with a digest of its bytes, the program's own output and the
// test's records of the children left out.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = path.mid(folder.size());
        if (name == QLatin1String("output.txt") || name == QLatin1String("gpg-runs.txt") ||
            name.startsWith(QLatin1String("hold-")) || name == QLatin1String("mix-runs.txt") ||
            name.startsWith(QLatin1String("GnuPG/")))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.insert(name,
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return state;
}

// A started program, connected to its news server, whose gpg is a script that records every run
// and, while the hold file exists, sleeps for a while before it does its work.
struct HeldRun
{
    explicit HeldRun(const QByteArray& extraParam = {})
        : desktop(DesktopOptions{.windowManager = true}),
          folder(FolderSetup{.completeStart = true,
                             .newsPort = server.port(),
                             .throwKeyId = true,
                             .sessionPassphrase = false,
                             .position = QPoint(20, 20)})
    {
        QFile param(folder.path() + QStringLiteral("param.txt"));
        if (!extraParam.isEmpty() && param.open(QIODevice::Append))
            param.write(extraParam);
    }

    QString P() const { return folder.path(); }
    QString gpgRuns() const { return runsOf("gpg-runs.txt"); }
    void hold(bool on, const char* name = "hold-gpg") const
    {
        QFile file(P() + QLatin1String(name));
        if (on)
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        else
            file.remove();
    }
    void write(const char* name, const QByteArray& bytes) const
    {
        QFile file(P() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A script in place of program that records each run in runs and, while hold exists, sleeps
    // for a while before it runs real.
    void holdProgram(const QString& program, const QString& real, const char* runs,
                     const char* hold) const
    {
        write(program.toLocal8Bit().constData(),
              ("#!/bin/sh\n"
               "echo \"start $*\" >> '" +
               P() + QLatin1String(runs) + "'\n[ -e '" + P() + QLatin1String(hold) +
               "' ] && /bin/sleep 4\n'" + real + "' \"$@\"\nstatus=$?\necho end >> '" + P() +
               QLatin1String(runs) + "'\nexit $status\n")
                  .toLocal8Bit());
        ASSERT_TRUE(QFile::setPermissions(P() + program, QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner));
    }
    QString runsOf(const char* runs) const
    {
        QFile file(P() + QLatin1String(runs));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Starts the program with the held gpg and, when asked, waits until the start-up has ended.
    void begin(bool toTheEnd = true)
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        const QString gpg = P() + QStringLiteral("GnuPG/gpg");
        const QString real = QFileInfo(gpg).canonicalFilePath();
        ASSERT_FALSE(real.isEmpty());
        ASSERT_TRUE(QFile::remove(gpg));
        ASSERT_NO_FATAL_FAILURE(
            holdProgram(QStringLiteral("GnuPG/gpg"), real, "gpg-runs.txt", "hold-gpg"));
        group.addArticle(2, "not for the user", "body");
        server.serve(group);
        run = std::make_unique<VesperlineRun>(desktop, folder);
        ASSERT_TRUE(run->started()) << run->output().toStdString();
        ASSERT_TRUE(desktop.clientGeometry(run->mainWindow()));
        locate();
        if (!toTheEnd)
            return;
        ASSERT_TRUE(DesktopSession::waitFor([&] { return server.connections() > 0; }, 30s))
            << run->output().toStdString();
        // "Connected to server!" and its pause; a click before the end would be held.
        ASSERT_TRUE(waitUntilUsable()) << run->output().toStdString();
        ASSERT_TRUE(boxesOf(desktop, *run).isEmpty()) << run->output().toStdString();
    }
    QPoint at(QPoint inWindow) const { return main + inWindow; }
    // Where the main window's client area lies on the screen now.
    void locate()
    {
        if (const std::optional<QRect> g = desktop.clientGeometry(run->mainWindow()))
            main = g->topLeft();
    }

    // The buttons are usable again once "Mint/Send Message" shows its own red.
    bool waitUntilUsable()
    {
        const bool usable = DesktopSession::waitFor(
            [&] {
                locate(); // the window manager may still be placing it
                const QImage screen = desktop.screenshot();
                const QRect button(at(kMintButton) - QPoint(70, 12), QSize(140, 24));
                int red = 0;
                for (int y = button.top(); y <= button.bottom(); ++y)
                    for (int x = button.left(); x <= button.right(); ++x)
                        if (screen.valid(x, y)) {
                            const QRgb c = screen.pixel(x, y);
                            red += qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80 ? 1 : 0;
                        }
                return red > 20;
            },
            60s); // an address-sanitizer build among the other desktop tests starts slowly
        pauseFor(300ms);
        if (!usable) // kept in the build tree, to be looked at
            desktop.screenshot().save(QStringLiteral(VL_BINARY_DIR "/desktop-busy-unusable.png"));
        return usable;
    }

    // Clicks every action button, a toolbar button of each strip and the work area's menu: none
    // may start anything while the operation runs.
    void clickEverythingElse(const QList<QPoint>& skip = {}) const
    {
        for (const QPoint p : {kCheckButton, kDownloadButton, kDecryptButton, kMintButton,
                               kCloseButton, kParamsButton, kClearTool, kClearGridTool,
                               kReceivedTool, kSignTool, kVerifyTool, kSymmetricTool})
            if (!skip.contains(p))
                clickAt(desktop, at(p));
        // The work area's menu and the place of its first item.
        rightClickAt(desktop, at(kWorkArea));
        clickAt(desktop, at(kWorkArea + QPoint(20, 12)));
    }

    vl::test::NntpTestServer server;
    vl::test::NewsGroup group{vl::test::kNewsGroup};
    DesktopSession desktop;
    ProgramFolder folder;
    std::unique_ptr<VesperlineRun> run;
    QPoint main;
};

#define SKIP_WITHOUT_HELD_RUN(held)                                                                \
    if (!(held).desktop.ok())                                                                      \
    GTEST_SKIP() << (held).desktop.error().toStdString()

// A second "Sign" during the first one's gpg run used to start a nested run, which left the first
// one with a spurious error. Every other button, toolbar button and menu item clicked while gpg
// works starts nothing: one gpg run, no box, no file changed, no check in the log.
TEST(DesktopBusy, ClicksWhileTheSigningsGpgRunsStartNothing)
{
    HeldRun held;
    SKIP_WITHOUT_HELD_RUN(held);
    ASSERT_NO_FATAL_FAILURE(held.begin());
    clickAt(held.desktop, held.at(kWorkArea));
    typeText(held.desktop, "to be signed");
    pauseFor(500ms);
    const QString runsBefore = held.gpgRuns();
    held.hold(true);
    clickAt(held.desktop, held.at(kSignTool));
    QString prompt;
    ASSERT_TRUE(waitForBox(held.desktop, *held.run, prompt)) << "no passphrase prompt";
    press(held.desktop, "Return"); // the key has no passphrase
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] {
            return held.gpgRuns().mid(runsBefore.size()).contains(QLatin1String("--clearsign"));
        },
        10s))
        << held.gpgRuns().toStdString();
    const QMap<QString, QByteArray> before = folderState(held.P());

    held.clickEverythingElse();
    held.hold(false);
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return held.gpgRuns().mid(runsBefore.size()).contains(QLatin1String("end")); }, 20s));
    pauseFor(3s); // whatever a click had started would show now

    const QString runs = held.gpgRuns().mid(runsBefore.size());
    EXPECT_EQ(runs.count(QLatin1String("start ")), 1) << runs.toStdString();
    EXPECT_TRUE(boxesOf(held.desktop, *held.run).isEmpty()) << held.run->output().toStdString();
    EXPECT_FALSE(held.folder.logText().contains(QLatin1String("'Check for Messages'")))
        << held.folder.logText().toStdString();
    EXPECT_EQ(held.server.connections(), 1);
    QMap<QString, QByteArray> after = folderState(held.P());
    // The signing's own working files come and go; nothing else may change.
    QMap<QString, QByteArray> expected = before;
    for (const char* own : {"sign.txt", "sign.txt.asc", "sign.sig", "System/msgtemp.txt"}) {
        after.remove(QLatin1String(own));
        expected.remove(QLatin1String(own));
    }
    EXPECT_EQ(after.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
    EXPECT_TRUE(held.run->running());
    ASSERT_TRUE(held.run->terminateAndWait());
}

// While the mint's header box waits, every other control is dead but the work area, which takes
// the user's edit; a close of the window meanwhile is held and runs once the mint has ended.
TEST(DesktopBusy, DuringTheMintsHeaderBoxOnlyTheWorkAreaActsAndTheCloseWaitsForTheEnd)
{
    HeldRun held;
    SKIP_WITHOUT_HELD_RUN(held);
    ASSERT_TRUE(held.folder.ok());
    held.write("Mixmaster/timelog.txt",
               QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toLatin1() +
                   " 0810\r\n");
    held.write("System/MintHeaders.txt", "From: mynym@nym.test\r\nTo: friend@example.net\r\n"
                                         "Subject: hello\r\n");
    ASSERT_NO_FATAL_FAILURE(held.begin());
    clickAt(held.desktop, held.at(kWorkArea));
    typeText(held.desktop, "Dear friend");
    pauseFor(500ms);
    const QString runsBefore = held.gpgRuns();
    clickAt(held.desktop, held.at(kMintButton));
    QString header;
    ASSERT_TRUE(waitForBox(held.desktop, *held.run, header)) << held.run->output().toStdString();
    const QMap<QString, QByteArray> before = folderState(held.P());

    held.clickEverythingElse();
    pauseFor(1s);
    EXPECT_EQ(boxesOf(held.desktop, *held.run), QStringList{header}) << "a box more";
    // The window's own close, held while the mint runs.
    held.desktop.tool(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), held.run->mainWindow()});
    press(held.desktop, "alt+F4");
    pauseFor(2s);
    EXPECT_TRUE(held.run->running()) << "the close did not wait for the mint";
    EXPECT_TRUE(held.desktop.viewable(header));
    EXPECT_EQ(held.gpgRuns(), runsBefore) << "a click started gpg";
    EXPECT_FALSE(held.folder.logText().contains(QLatin1String("'Check for Messages'")));
    EXPECT_EQ(held.server.connections(), 1);
    EXPECT_TRUE(folderState(held.P()) == before) << "a file changed";

    // Cancel at the header box ends the mint; the close then runs.
    held.desktop.tool(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), header});
    press(held.desktop, "Escape");
    EXPECT_TRUE(held.run->waitForEnd(20s)) << held.run->output().toStdString();
}

// A whole mint to the remailers with mix held by a script that sleeps: while the header box waits
// the work area takes the user's edit, and while mix runs every other control is dead. The
// message goes out once, with the edit, and nothing else starts.
TEST(DesktopBusy, WhileMixSendsTheMintedMessageNothingElseStarts)
{
    HeldRun held("savesent=1\n");
    SKIP_WITHOUT_HELD_RUN(held);
    ASSERT_TRUE(held.folder.ok()) << held.folder.error().toStdString();
    const vl::test::NymServer* nym = vl::test::NymServer::get();
    ASSERT_NE(nym, nullptr);
    ASSERT_TRUE(nym->introduce(held.folder.gpgHome(),
                               vl::test::GpgTestKeys::get()->key("twin2").fingerprint));
    QDir().mkpath(held.P() + QStringLiteral("Mixmaster/sendmail"));
    ASSERT_TRUE(QFile::link(QStringLiteral(VL_STANDINS_DIR "/sendmail"),
                            held.P() + QStringLiteral("Mixmaster/sendmail/sendmail")));
    ASSERT_NO_FATAL_FAILURE(held.holdProgram(QStringLiteral("Mixmaster/mix"),
                                             QStringLiteral(VL_STANDINS_DIR "/mix"), "mix-runs.txt",
                                             "hold-mix"));
    held.write("Mixmaster/timelog.txt",
               QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toLatin1() +
                   " 0810\r\n");
    held.write("System/MintHeaders.txt", "From: mynym@nym.test\r\nTo: friend@example.net\r\n"
                                         "Subject: hello\r\n");
    held.write("System/SendHeaders.txt",
               "To: send@nym.test\r\nChain: alpha,beta\r\nSubject: via the nym\r\n");
    ASSERT_NO_FATAL_FAILURE(held.begin());
    clickAt(held.desktop, held.at(kWorkArea));
    typeText(held.desktop, "Dear friend");
    pauseFor(500ms);
    held.hold(true, "hold-mix");
    clickAt(held.desktop, held.at(kMintButton));

    // The header box: the edit goes into the work area, then "OK".
    QString box;
    ASSERT_TRUE(waitForBox(held.desktop, *held.run, box)) << held.run->output().toStdString();
    clickAt(held.desktop, held.at(kWorkArea + QPoint(0, 100)));
    press(held.desktop, "ctrl+End");
    typeText(held.desktop, " Bye");
    pauseFor(500ms);
    ASSERT_NO_FATAL_FAILURE(clickFirstOfTwo(held.desktop, box));
    // "Mint it?", the passphrase (none), "Send it?", the remailer headers: each answered first.
    for (const bool entry : {false, true, false, false}) {
        QString next;
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] {
                const QStringList boxes = boxesOf(held.desktop, *held.run);
                if (boxes.isEmpty() || boxes.first() == box)
                    return false;
                next = boxes.first();
                return true;
            },
            20s))
            << held.run->output().toStdString();
        pauseFor(300ms);
        if (entry)
            press(held.desktop, "Return");
        else
            ASSERT_NO_FATAL_FAILURE(clickFirstOfTwo(held.desktop, next));
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] { return !boxesOf(held.desktop, *held.run).contains(next); }, 10s));
        box = next;
    }
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return held.runsOf("mix-runs.txt").contains(QLatin1String("start")); }, 20s))
        << held.run->output().toStdString();
    const QString gpgRuns = held.gpgRuns();

    held.clickEverythingElse();
    held.hold(false, "hold-mix");
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return held.runsOf("mix-runs.txt").contains(QLatin1String("end")); }, 20s));
    pauseFor(3s);

    EXPECT_EQ(held.runsOf("mix-runs.txt").count(QLatin1String("start ")), 1);
    EXPECT_EQ(held.gpgRuns(), gpgRuns) << "a click started gpg";
    EXPECT_TRUE(boxesOf(held.desktop, *held.run).isEmpty()) << held.run->output().toStdString();
    EXPECT_FALSE(held.folder.logText().contains(QLatin1String("'Check for Messages'")));
    EXPECT_EQ(held.server.connections(), 1);
    QFile sent(held.P() + QStringLiteral("System/SentMsgs.txt"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QByteArray record = sent.readAll();
    EXPECT_TRUE(record.contains("Dear friend Bye")) << record.toStdString();
    EXPECT_EQ(record.count("Subject: hello"), 1) << record.toStdString();
    EXPECT_TRUE(held.run->running());
    ASSERT_TRUE(held.run->terminateAndWait());
}

// "Download Messages" clicked during the first activation's connect delay used to fail with "Not
// Connected"; now nothing the user clicks during the delay acts.
TEST(DesktopBusy, ClicksDuringTheConnectDelayStartNothing)
{
    HeldRun held("stunneldelay=6000\n");
    SKIP_WITHOUT_HELD_RUN(held);
    ASSERT_NO_FATAL_FAILURE(held.begin(false));
    pauseFor(3s); // the key listing's pause, then into the delay
    held.locate();
    ASSERT_EQ(held.server.connections(), 0) << "connected before the delay ended";
    const QString runsBefore = held.gpgRuns();
    held.clickEverythingElse();
    ASSERT_TRUE(DesktopSession::waitFor([&] { return held.server.connections() > 0; }, 30s));
    ASSERT_TRUE(held.waitUntilUsable());
    pauseFor(2s);

    EXPECT_TRUE(boxesOf(held.desktop, *held.run).isEmpty()) << held.run->output().toStdString();
    EXPECT_EQ(held.server.connections(), 1);
    EXPECT_EQ(held.gpgRuns(), runsBefore) << "a click started gpg";
    EXPECT_FALSE(held.folder.logText().contains(QLatin1String("'Check for Messages'")));
    EXPECT_TRUE(held.run->running());
    ASSERT_TRUE(held.run->terminateAndWait());
}

// The record window's scrub pauses keep it painted; a double-click on its message used to move
// the message out and close the window halfway through the scrub.
TEST(DesktopBusy, ADoubleClickDuringTheScrubMovesNothingAndClosesNothing)
{
    HeldRun held("savereceived=1\n");
    SKIP_WITHOUT_HELD_RUN(held);
    ASSERT_TRUE(held.folder.ok());
    held.write("System/ReceivedMsgs.txt",
               "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA0000\r\n-----END PGP MESSAGE-----\r\n");
    ASSERT_NO_FATAL_FAILURE(held.begin());
    clickAt(held.desktop, held.at(kReceivedTool));
    QString record;
    ASSERT_TRUE(waitForBox(held.desktop, *held.run, record)) << held.run->output().toStdString();
    pauseFor(500ms); // placed
    const std::optional<QRect> r = held.desktop.clientGeometry(record);
    ASSERT_TRUE(r);
    clickAt(held.desktop, r->topLeft() + kScrubButton);
    QString question;
    ASSERT_TRUE(waitForBox(held.desktop, *held.run, question, record));
    clickFirstOfTwo(held.desktop, question); // "Yes"
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return !boxesOf(held.desktop, *held.run).contains(question); }, 10s));
    // "Scrubbing..." for a second, then "File scrubbed!" for two.
    doubleClickAt(held.desktop, r->topLeft() + kRecordMemo);
    pauseFor(1500ms);
    doubleClickAt(held.desktop, r->topLeft() + kRecordMemo);
    clickAt(held.desktop, held.at(kClearTool));
    pauseFor(3s);

    EXPECT_TRUE(held.desktop.viewable(record)) << "the window closed during the scrub";
    EXPECT_EQ(QFileInfo(held.P() + QStringLiteral("System/ReceivedMsgs.txt")).size(), 0);
    // Once scrubbed, the window takes its double-click again: the message moves, it closes.
    doubleClickAt(held.desktop, r->topLeft() + kRecordMemo);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return !held.desktop.viewable(record); }, 10s));
    ASSERT_TRUE(held.run->terminateAndWait());
}

} // namespace
