/*
 * Runs a real main window through start-up and shutdown inside a temporary program folder, against
 * a local news server, and checks what the user sees and what is left on disk. A test writes
 * vesperline.ini and the stored secrets first, because the window reads them while it is created;
 * then it makes the window, shows it and activates it. Boxes, pauses and keyboard modifiers are
 * replaced by callbacks into the fixture, which records them or answers from a queue. Holding
 * Shift selects the offline start, used where the server does not matter. Further fixtures repeat
 * the shutdown for several ways of closing, and swap the recorded boxes for real modal ones.
 */
#include "busy_probe.h"
#include "credential_store.h"
#include "gpg_test_home.h"
#include "keyboard_state.h"
#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "process/scrub.h"
#include "process/working_files.h"
#include "qt_printers.h"
#include "silent_abort.h"
#include "small_filesystem.h"
#include "startable_folder.h"
#include "startup/persisted_settings.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/main_window.h"
#include "ui/window_lifecycle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>

namespace vl {
namespace {

// One box the client asked for, recorded instead of shown. Kind -1 marks the message-only
// callback, which has no captions, so first and second are empty there.
struct Box
{
    int kind;
    QString message;
    QString first;
    QString second;
};

// The other operations' steps of the start-up, as these tests stand them in: the user's key is
// found, the menus are built, the session prompt is cancelled and the nym set-up abandoned.
StartupSteps standInSteps(TForm1& form)
{
    // The steps keep a raw pointer to the form. It stays valid when makeForm returns its
    // unique_ptr, since moving the pointer does not move the form, but the steps must not run
    // after the form is gone.
    TForm1* f = &form;
    // The steps are filled in by position: the third is BuildAddrMenu, whose false ends the
    // start-up, and the fifth is NymSetupWizard. A step inserted in StartupSteps shifts these
    // lambdas.
    return {[f] {
                f->gpgOptions().UserKeyFound = QStringLiteral("DEADBEEF");
                return true;
            },
            [] {}, [] { return true; }, [f] { f->KeepPasswordSession1->setChecked(false); },
            [f] { f->clientState().StartupFailed = true; }};
}

// Shared set-up of the tests. The form's callbacks capture this fixture and the form holds a
// pointer to store, so a form must die before the fixture; each test keeps it in a local variable
// for that reason.
class Lifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder must be set before it is laid out: the helpers that follow take no path and
        // work on the current program folder.
        setProgramFolder(dir.path());
        test::layOutStartableFolder();
        // A healthy start needs this secret. Without it the start-up offers the wizard, which
        // other tests bring about by removing it.
        store.write(SettingsStorage::subjectSecretName(dir.path()),
                    QStringLiteral("secret subject"));
        // The lambda reads the member at each query, so a test may set modifiers at any time
        // before the moment the client asks.
        previousQuery = setModifierQuery([this] { return modifiers; });
        // Pauses are noted and return at once, so a start that would wait four seconds (2000 +
        // 1000 + 1000 ms) takes none of that time.
        previousPause = setPauseFunction([this](int ms) { pauses.push_back(ms); });
        // The highest article number, 5000, is what the watermark checks rest on: 5000 less the
        // 300 of MaxMsgDL_Value gives 4700.
        group.addArticle(4990, "an older subject", "body");
        group.addArticle(5000, "the newest subject", "body");
        server.serve(group);
    }
    void TearDown() override
    {
        // Both installed functions capture this fixture. Left in place, they would be called on a
        // destroyed object by the next test that asks for a modifier or a pause.
        setModifierQuery(previousQuery);
        setPauseFunction(previousPause);
    }

    void write(const char* name, const QByteArray& bytes) const
    {
        test::writeInProgramFolder(name, bytes);
    }
    QByteArray read(const char* name) const { return test::readInProgramFolder(name); }

    // vesperline.ini of a configured client, with extra lines of the test.
    void writeIni(const QByteArray& extra = {}, int port = -1)
    {
        // The stored watermark of 4000 lies 1000 behind the server's 5000, more than the 300
        // allowed, so a connected start has to raise it. An offline start leaves 4000, which
        // several tests look for after the close. A negative port stands for the test server's
        // own, and extra lands in the same [Form1] section.
        write("vesperline.ini", "[Form1]\r\n"
                                "RetrieveServerNm_Text=127.0.0.1\r\n"
                                "RPort_Value=" +
                                    QByteArray::number(port < 0 ? server.port() : port) +
                                    "\r\n"
                                    "NewsGroupNm_Text=alt.anonymous.messages\r\n"
                                    "StunnelParamFile_Text=rec.cfg\r\n"
                                    "UsersPublicKeys_Text=nym\r\n"
                                    "SaveHighWaterMark_Text=4000\r\n"
                                    "MaxMsgDL_Value=300\r\n"
                                    "ThrowKeyID1_Checked=True\r\n" +
                                    extra);
    }

    // A main window whose boxes and key listing answer as the test says.
    std::unique_ptr<TForm1> makeForm()
    {
        auto form = std::make_unique<TForm1>(&store);
        // The recorded answers map as follows: 1 returns 1, 2 returns 2, and 0 returns 2 with
        // closed set to true. A caller that ignored the closed flag would therefore take a
        // dismissed box for the second button.
        form->lifecycle().setBoxes({[this](int kind, const QString& message, const QString& first,
                                           const QString& second, bool* closed) {
                                        boxes.push_back({kind, message, first, second});
                                        // An empty queue answers 1, the first button, so a test
                                        // needs to queue answers just where another one matters.
                                        const int answer = answers.empty() ? 1 : answers.front();
                                        if (!answers.empty())
                                            answers.pop_front();
                                        // The pointer may be null, when the caller does not ask
                                        // how the box ended.
                                        if (closed)
                                            *closed = answer == 0;
                                        return answer == 0 ? 2 : answer;
                                    },
                                    [this](const QString& message) {
                                        boxes.push_back({-1, message, {}, {}});
                                    },
                                    {}});
        form->lifecycle().setStartupSteps(standInSteps(*form));
        return form;
    }

    void start(TForm1& form)
    {
        // Activation is called directly instead of waiting for the platform to deliver it. The
        // start-up runs inside this call, so the checks can follow at once.
        form.show();
        form.lifecycle().activated();
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vlcycleXXXXXX")};
    MemoryCredentialStore store;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // What was installed before SetUp, put back by TearDown.
    ModifierQuery previousQuery;
    PauseFunction previousPause;
    // The lengths in milliseconds, in the order they were asked for.
    std::vector<int> pauses;
    std::vector<Box> boxes;
    std::deque<int> answers; // 1 first button, 2 second, 0 closed without a button
    // Needs at least one article before the server hands it out, which SetUp sees to.
    test::NewsGroup group{"alt.anonymous.messages"};
    test::NntpTestServer server;
};

TEST_F(Lifecycle, AHealthyStartConnectsAndBringsTheWatermarkIntoRange)
{
    writeIni();
    auto form = makeForm();
    start(*form);
    EXPECT_FALSE(form->clientState().StartupFailed);
    // Any box here would mean that a step complained, since the healthy path asks nothing.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->MsgHighLabel->text(), QStringLiteral("SvrHigh: 5000"));
    // 5000 - 300 = 4700: the stored 4000 is too far behind and is raised to the oldest number the
    // download limit still covers.
    EXPECT_EQ(form->LastWMLabel->text(), QStringLiteral("Last WM: 4700"));
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("4700"));
    EXPECT_EQ(form->gpgOptions().TrustedKeyId, QStringLiteral("DEADBEEF"));
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
    EXPECT_TRUE(form->MintButton->isEnabled());
    EXPECT_FALSE(form->ProgressPanel->isVisible());
    EXPECT_TRUE(form->CheckBox1->isChecked());              // the Params panel is locked
    EXPECT_FALSE(form->DecryptyOnClick1->isEnabled());      // no session passphrase
    EXPECT_EQ(form->Memo1->focusPolicy(), Qt::StrongFocus); // back in the Tab order
    // Key listing, connection attempt, "Connected to server!".
    EXPECT_EQ(pauses, (std::vector<int>{2000, 1000, 1000}));
    EXPECT_TRUE(read("Mixmaster/mix.cfg").startsWith("SENDMAIL " + programFolder().toLocal8Bit()));

    form->close();
    // The raised watermark is what gets saved, not the 4000 the file held at the start.
    EXPECT_TRUE(read("vesperline.ini").contains("SaveHighWaterMark_Text=4700\r\n"));
    // The server sees the end of the connection in its own time. Waiting for it first makes sure
    // that the last command has arrived before it is read.
    ASSERT_TRUE(server.waitForClose(std::chrono::seconds(5)));
    EXPECT_EQ(server.commands().back(), "QUIT");
}

// "Download Messages" could be clicked during the connect delay and failed with "Not
// Connected": every pause of the start-up, the connect delay included, finds the client busy and
// every button grey, and no click starts anything; the buttons come back at its end.
TEST_F(Lifecycle, EveryPauseOfTheStartUpKeepsTheButtonsGreyAndStartsNothing)
{
    writeIni();
    auto form = makeForm();
    {
        // The probe has to exist before start, because the pauses it looks into happen inside that
        // call. The block ends its life before the buttons are checked in their final state.
        test::BusyProbe probe(*form, test::BusyProbe::Looks::Grey);
        start(*form);
        EXPECT_TRUE(probe.faults.isEmpty()) << probe.faults.join(QLatin1Char('\n')).toStdString();
        // The list of steps proves that the probe did look: without it, an empty list of faults
        // could also mean that no pause was reached.
        EXPECT_EQ(probe.steps, (QStringList{"pause 2000", "pause 1000", "pause 1000"}));
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().message.toStdString();
    EXPECT_FALSE(form->clientState().StartupFailed);
    // One connection in all, so no click made during the pauses opened a second one.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(form->lifecycle().buttons().busy());
    EXPECT_TRUE(form->GetHeadersButton->isEnabled());
    EXPECT_TRUE(form->CloseButton1->isEnabled());
}

TEST_F(Lifecycle, APortOutOfRangeOrAControlCharacterIsRefusedBeforeAnyConnection)
{
    // 65536 more than the server's port would reach the server once cut to 16 bits.
    for (const auto& [extra, port, caption] :
         {std::tuple<QByteArray, int, QString>{{}, server.port() + 65536, "'Port'"},
          {"RetrieveUserPassCB_Checked=True\r\n", server.port(),
           "'Retrieve host username:password'"}}) {
        // With a server port of 40000 the first case writes 105536, and 105536 - 65536 is 40000
        // again. A check made after the cut would miss it and connect.
        writeIni(extra, port);
        if (!extra.isEmpty())
            store.write(SettingsStorage::loginSecretName(dir.path()),
                        QStringLiteral("user:pa\nss"));
        // The fixture collects boxes over both rounds, so the first round's refusal must not be
        // taken for the second's.
        boxes.clear();
        auto form = makeForm();
        start(*form);
        EXPECT_TRUE(form->clientState().StartupFailed);
        EXPECT_EQ(server.connections(), 0);
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.back().message.contains(caption)) << boxes.back().message.toStdString();
        // The message names the field but must not repeat the login itself, which is a secret.
        EXPECT_FALSE(boxes.back().message.contains(QStringLiteral("pa\nss")));
    }
}

TEST_F(Lifecycle, AnOfflineStartShowsBypassedAndNeverConnects)
{
    writeIni();
    // Shift held during the start is what asks for no connection.
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    EXPECT_FALSE(form->clientState().StartupFailed);
    EXPECT_TRUE(form->ProgressPanel->isVisible());
    EXPECT_EQ(form->ProgressPanel->text(), QStringLiteral("No connection - bypassed!"));
    EXPECT_EQ(server.connections(), 0);
    // The key step still runs offline: the bypass leaves out the connection, not the checks before
    // it.
    EXPECT_EQ(form->gpgOptions().TrustedKeyId, QStringLiteral("DEADBEEF"));
}

TEST_F(Lifecycle, AFailedStepLeavesOnlyCloseAndParamsUsable)
{
    writeIni();
    // SetUp laid this file out, so removing it breaks exactly one step of an otherwise healthy
    // start.
    QFile::remove(programFolder() + QStringLiteral("System/trustedkey.asc"));
    auto form = makeForm();
    start(*form);
    EXPECT_TRUE(form->clientState().StartupFailed);
    ASSERT_EQ(boxes.size(), 1u);
    // The message gives the full path, so the user can tell which file to put back.
    EXPECT_EQ(boxes[0].message,
              programFolder() + QStringLiteral("System/trustedkey.asc file or data is "
                                               "missing! [NoFile]"));
    EXPECT_EQ(boxes[0].kind, 1);
    for (QPushButton* b :
         {form->GetHeadersOnly, form->GetHeadersButton, form->DecryptButton, form->MintButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Close and Params must stay usable, or the user could neither leave nor correct the settings
    // that made the start fail.
    EXPECT_TRUE(form->CloseButton1->isEnabled());
    EXPECT_TRUE(form->ParamsButton->isEnabled());

    // A later activation does not bring them back.
    form->lifecycle().activated();
    EXPECT_FALSE(form->GetHeadersButton->isEnabled());
}

TEST_F(Lifecycle, TheWizardOfferClosedWithoutAButtonCountsAsNo)
{
    writeIni();
    store.remove(SettingsStorage::subjectSecretName(dir.path()));
    // The 0 reaches the caller as answer 2 with closed set. Since 2 is "Setup" on this box, the
    // flag is what turns it into a "No".
    answers = {0};
    auto form = makeForm();
    start(*form);
    EXPECT_TRUE(form->clientState().StartupFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("No"));
    EXPECT_EQ(boxes[0].second, QStringLiteral("Setup"));
    EXPECT_FALSE(form->GetHeadersButton->isEnabled());
}

TEST_F(Lifecycle, AnUnreachableServerIsTriedSixTimesThenGivenUp)
{
    // The unused port makes each attempt fail with a refusal at once, so no timeout has to run
    // out.
    writeIni({}, test::unusedPort());
    // Six answers of "Yes", one for each attempt's question, and a seventh for the closing notice.
    answers = {1, 1, 1, 1, 1, 1, 1};
    auto form = makeForm();
    start(*form);
    EXPECT_TRUE(form->clientState().StartupFailed);
    // Six questions and one final notice: even a "Yes" to the sixth question leads to no seventh
    // attempt.
    ASSERT_EQ(boxes.size(), 7u);
    // Each question says why the attempt failed: "No" there ends the start-up without a word.
    EXPECT_TRUE(boxes[0].message.startsWith(
        QStringLiteral("C*Connection failed - try again?\r\rThe last attempt ended with: ")))
        << boxes[0].message.toStdString();
    EXPECT_TRUE(boxes[0].message.contains(QStringLiteral("Connection refused")));
    EXPECT_EQ(boxes[0].first, QStringLiteral("Yes"));
    // The designed text, then what the last attempt ran into.
    EXPECT_TRUE(boxes[6].message.startsWith(
        QStringLiteral("Connection failed!  Check your stunnel parameters or site not "
                       "available.\r\rThe last attempt ended with: ")))
        << boxes[6].message.toStdString();
    EXPECT_TRUE(boxes[6].message.contains(QStringLiteral("Connection refused")));
    // 2000 for the key listing, then 1000 for each of the six attempts, then a single 3000 at the
    // end.
    EXPECT_EQ(pauses, (std::vector<int>{2000, 1000, 1000, 1000, 1000, 1000, 1000, 3000}));
    EXPECT_FALSE(form->GetHeadersButton->isEnabled());
    EXPECT_TRUE(form->CloseButton1->isEnabled());
}

TEST_F(Lifecycle, TheCloseButtonAsksTheRightQuestionAndTheSecondAnswerKeepsRunning)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    boxes.clear();
    // One "stay" answer for each of the two clicks below, which must bring up different questions.
    answers = {2, 2};
    form->CloseButton1->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, QStringLiteral("C*Quit program?"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ProgressPanel->isVisible());
    EXPECT_FALSE(form->ParamsPanel->isVisible());

    // Text in the message view changes the question: there is now something to lose, and the box
    // has to say so.
    form->Memo1->setPlainText(QStringLiteral("a message"));
    form->CloseButton1->click();
    EXPECT_TRUE(boxes[1].message.startsWith(QStringLiteral("Note: All messages will be lost")));
    EXPECT_TRUE(form->isVisible());

    answers = {1};
    form->CloseButton1->click();
    EXPECT_FALSE(form->isVisible());
    // The offline start never learned the server's range, so the watermark is saved as it was
    // loaded.
    EXPECT_TRUE(read("vesperline.ini").contains("SaveHighWaterMark_Text=4000\r\n"));
}

TEST_F(Lifecycle, ALaterActivationWhileTheParamsPanelIsOpenEnablesNothing)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    // The same button opens and closes the panel; while it is open, the controls behind it are
    // disabled.
    form->ParamsButton->click();
    ASSERT_TRUE(form->ParamsPanel->isVisible());
    ASSERT_FALSE(form->Memo1->isEnabled());
    // Activation normally brings the controls back. Here it must leave them alone, or the user
    // could work behind the open panel.
    form->lifecycle().activated();
    EXPECT_FALSE(form->Memo1->isEnabled());
    EXPECT_FALSE(form->StringGrid1->isEnabled());
    form->ParamsButton->click();
    EXPECT_TRUE(form->Memo1->isEnabled());
}

TEST_F(Lifecycle, ASecretThatCouldNotBeKeptIsToldOnceAtClose)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    // The store fails from here on, after the start has read the secret, so the client holds a
    // value it can no longer put away.
    store.setUnavailable(true);
    boxes.clear();
    answers = {1};
    form->CloseButton1->click();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(boxes.size(), 2u); // the quit question, then one notice
    EXPECT_EQ(boxes[1].kind, 1);
    EXPECT_TRUE(boxes[1].message.contains(QStringLiteral("not kept")))
        << boxes[1].message.toStdString();
    // A secret the store refuses must not end up in the plain settings file instead.
    EXPECT_FALSE(read("vesperline.ini").contains("secret subject"));
}

TEST_F(Lifecycle, AMixCfgThatCannotBeRewrittenIsToldAndTheStartUpGoesOn)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    // mix.cfg lives on a full disk, reached through a link.
    test::SmallFilesystem fs;
    // Stops the test where the small file system could not be set up, since everything below
    // depends on it.
    ASSERT_TRUE(fs.valid());
    const QString real = fs.filePath(QStringLiteral("mix.cfg"));
    // The laid-out file has to go first, because a link cannot be created over an existing name.
    QFile::remove(programFolder() + QStringLiteral("Mixmaster/mix.cfg"));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SENDMAIL old\r\n");
    }
    ASSERT_TRUE(QFile::link(real, programFolder() + QStringLiteral("Mixmaster/mix.cfg")));
    // The disk is filled after the old content is written and before the start-up, so the first
    // write that finds no room is the client's own.
    fs.fill();
    auto form = makeForm();
    start(*form);
    fs.release();
    // The box is searched for by its text and not by position, so other boxes of the start-up do
    // not matter.
    const auto told = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) {
        return b.message.contains(programFolder() + QStringLiteral("Mixmaster/mix.cfg")) &&
               b.message.contains(QStringLiteral("left as it was"));
    });
    EXPECT_NE(told, boxes.end());
    EXPECT_FALSE(form->clientState().StartupFailed);
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content must survive whole: a rewrite that emptied the file before running out of
    // room would fail here.
    EXPECT_EQ(f.readAll(), "SENDMAIL old\r\n");
}

// What Qt's default handler would print on standard error, kept for the test to read.
QStringList warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

TEST_F(Lifecycle, ASaveThatFailsAtACloseForcedByASignalIsSaidOnStandardError)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    // vesperline.ini can no longer be replaced.
    ASSERT_TRUE(QFile::remove(programFolder() + QStringLiteral("vesperline.ini")));
    // A directory under the file's name makes the replacement fail for any user, root included,
    // which taking away write permission would not do.
    ASSERT_TRUE(QDir(programFolder()).mkdir(QStringLiteral("vesperline.ini")));
    boxes.clear();
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    // The request is made known before endRequested runs, so the close counts as forced and must
    // not wait for a user's answer.
    requestTermination();
    form->lifecycle().endRequested();
    // The handler is put back before the checks, so that warnings are no longer swallowed while
    // they report.
    qInstallMessageHandler(previous);
    // The request is not part of the fixture, so it would carry over into the tests that follow.
    clearTerminationRequest();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.empty()) << "a box nobody can answer";
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(programFolder() + QStringLiteral("vesperline.ini")))
        << warnings[0].toStdString();
}

TEST_F(Lifecycle, ClosingEndsTheTunnelKeepsTheWatermarkAndLeavesNoPlainText)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    // A tunnel stand-in that would run for long.
    auto& tunnel = form->clientState().StunnelProcess;
    tunnel = std::make_unique<QProcess>();
    tunnel->start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(tunnel->waitForStarted());
    // Valid just as long as the client keeps the process. The close destroys it, so the later
    // check looks at the client's pointer and not at this one.
    QProcess* running = tunnel.get();
    write("System/msgtemp.txt", "plain text");
    form->HighWtrMark->setText(QStringLiteral("4321"));
    form->MaskEdit1->setText(QStringLiteral("a passphrase"));
    form->DecryptOnly->setChecked(true);

    // A close during an operation waits for its end.
    {
        // Marks the client busy until the block ends. The close asked for inside must be put off,
        // with window and tunnel untouched.
        const ActionButtons::Operation operation(form->lifecycle().buttons());
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(running->state(), QProcess::Running);
    }
    // The delayed close runs from the event loop, not when the operation ends, so the loop must
    // turn once before the results can be seen.
    QApplication::processEvents();

    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->clientState().StunnelProcess);
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("System/msgtemp.txt")));
    EXPECT_TRUE(form->MaskEdit1->text().isEmpty());
    EXPECT_FALSE(form->DecryptOnly->isChecked());
    EXPECT_TRUE(read("vesperline.ini").contains("SaveHighWaterMark_Text=4321\r\n"));
}

TEST_F(Lifecycle, AFailedDisconnectStillLeavesTheRestOfTheCloseHandlingToRun)
{
    writeIni();
    auto form = makeForm();
    start(*form);
    ASSERT_FALSE(form->clientState().StartupFailed);
    // The server breaks off at the goodbye, so disconnecting fails in the middle of the close.
    server.dropAt("QUIT");
    write("System/msgtemp.txt", "plain text");
    // A value between 4700 and 5000 that neither the file nor the start-up could have produced, so
    // finding it proves that the save ran.
    form->HighWtrMark->setText(QStringLiteral("4800"));
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("System/msgtemp.txt")));
    EXPECT_TRUE(read("vesperline.ini").contains("SaveHighWaterMark_Text=4800\r\n"));
}

// The close's scrubs (and the tunnel's and the agent's ends) keep the window live: the client is
// busy throughout, so a click then starts nothing on a client being taken apart.
TEST_F(Lifecycle, TheCloseHandlingHoldsTheClientBusyWhileItScrubs)
{
    writeIni();
    auto form = makeForm();
    start(*form);
    write("System/msgtemp.txt", "plain text");
    QList<bool> busyWhileScrubbing;
    // The observer is called from within the scrub, the one place from which the busy state during
    // the close can be seen.
    const ScrubPassObserver previous = setScrubPassObserver([&](const QString&, int) {
        busyWhileScrubbing.append(form->lifecycle().buttons().busy());
    });
    form->close();
    setScrubPassObserver(previous);
    EXPECT_FALSE(form->isVisible());
    // Three entries for the one working file, and the client busy at each. The exact list also
    // fails if no scrub took place.
    EXPECT_EQ(busyWhileScrubbing, (QList<bool>{true, true, true}));
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("System/msgtemp.txt")));
}

TEST_F(Lifecycle, TheNewsGroupNameAndTheLabelsSetTheWatermark)
{
    writeIni();
    auto form = makeForm();
    start(*form);
    ASSERT_EQ(form->HighWtrMark->text(), QStringLiteral("4700"));

    // The stored name was restored at creation: the first typed change already resets.
    form->NewsGroupNm->setText(QStringLiteral("alt.test"));
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("0"));
    EXPECT_EQ(form->SavWtrMkHigh1->text(), QStringLiteral("0"));
    form->CheckBox1->click(); // unlocks the Params panel, which the start-up locked
    form->DefaultNG1->click();
    EXPECT_EQ(form->NewsGroupNm->text(), QStringLiteral("alt.anonymous.messages"));

    // A double-click skips the backlog, but not while the Params panel is open.
    const auto doubleClick = [&] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the double-click before it returns, so the label's text can be
        // checked on the next line.
        QApplication::sendEvent(form->LastWMLabel, &e);
    };
    form->ParamsPanel->show();
    doubleClick();
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("0"));
    form->ParamsPanel->hide();
    doubleClick();
    // The label's double-click jumps to the server's highest number, 5000, and not to the 4700 the
    // download limit would give.
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("5000"));
    EXPECT_EQ(form->LastWMLabel->text(), QStringLiteral("Last WM: 5000"));
}

// The tray itself is the desktop tier's: here there is none, so the window stays minimised
// where the window manager can give it back.
TEST_F(Lifecycle, WithoutATrayMinimisingLeavesTheWindowMinimisedAndTheIconHasAnImage)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this platform has a tray";
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    EXPECT_FALSE(form->TrayIcon1->icon().isNull());
    form->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    // Minimised but not hidden: with no tray icon to click, a hidden window could not be brought
    // back.
    EXPECT_FALSE(form->isHidden());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(form->TrayIcon1->isVisible());
}

TEST_F(Lifecycle, TheSessionEndOnlyUnticksDecryptOnly)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    // With the file gone, finding it again at the end would prove that something had been saved.
    QFile::remove(programFolder() + QStringLiteral("vesperline.ini"));
    form->DecryptOnly->setChecked(true);
    form->lifecycle().WMQueryEndSession();
    QApplication::processEvents();
    EXPECT_FALSE(form->DecryptOnly->isChecked());
    // The session's end can still be cancelled by the user or another program, so the query alone
    // must not close the window.
    EXPECT_TRUE(form->isVisible());
    // Nothing was closed or saved: that comes with the session's SIGTERM.
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("vesperline.ini")));
}

TEST_F(Lifecycle, HintsAppearAfterTenMillisecondsOnceStarted)
{
    writeIni();
    modifiers = Qt::ShiftModifier;
    auto form = makeForm();
    start(*form);
    EXPECT_EQ(form->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 10);
    // Checked on a child as well, because the hint is looked up through the style of the widget
    // that shows it.
    EXPECT_EQ(form->GetHeadersOnly->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 10);
}

TEST_F(Lifecycle, AnUnreadableAddressFileEndsTheStartUpBeforeTheConnection)
{
    writeIni();
    auto form = makeForm();
    StartupSteps steps = standInSteps(*form);
    // Replaces one step and keeps the others as they were, so the failure can come from nowhere
    // else.
    steps.BuildAddrMenu = [] { return false; };
    form->lifecycle().setStartupSteps(std::move(steps));
    start(*form);
    EXPECT_TRUE(form->clientState().StartupFailed);
    // The address menu is built before the connection, so its failure must leave the server
    // untouched.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(form->GetHeadersOnly->isEnabled());
}

TEST_F(Lifecycle, WithoutAStoredNameTheFirstChangeIsSkipped)
{
    // The file holds a watermark but no group name, so nothing is restored into the name field at
    // creation.
    write("vesperline.ini", "[Form1]\r\nSaveHighWaterMark_Text=4000\r\n");
    auto form = makeForm();
    // The first name typed belongs to the stored watermark and keeps it at 4000. The second is a
    // real change of group and resets it to 0. No start is needed, as this works from creation on.
    form->NewsGroupNm->setText(QStringLiteral("alt.anonymous.messages"));
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("4000"));
    form->NewsGroupNm->setText(QStringLiteral("alt.test"));
    EXPECT_EQ(form->HighWtrMark->text(), QStringLiteral("0"));
}

// The real boxes: a test acts inside the box's own event loop once it is shown.
// The ways the program is closed.
enum class CloseWay
{
    CloseButton, // "Close", its question answered with the first button
    WindowClose, // the title bar's close box
    EndRequest,  // SIGTERM or SIGINT
    SessionEnd,  // the session's end, then its SIGTERM
};

// Supplies the ending of each test's name. GoogleTest takes only letters, digits and underscores
// there, and no name twice.
std::string closeWayName(const ::testing::TestParamInfo<CloseWay>& info)
{
    switch (info.param) {
    case CloseWay::CloseButton:
        return "CloseButton";
    case CloseWay::WindowClose:
        return "WindowClose";
    case CloseWay::EndRequest:
        return "EndRequest";
    case CloseWay::SessionEnd:
        return "SessionEnd";
    }
    return "unknown";
}

// A gpg-agent serves the home (the way gpg starts one).
bool startAgent(const QString& home)
{
    if (!QDir().mkpath(home))
        return false;
    // GnuPG complains about a home that others can read, so access is cut down to the owner.
    QFile::setPermissions(home,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The call starts an agent if none is running, and /bye ends the conversation at once while
    // the agent stays. A program that cannot be started gives a negative result and so counts as a
    // failure.
    return QProcess::execute(QStringLiteral("gpg-connect-agent"),
                             {QStringLiteral("--homedir"), home, QStringLiteral("/bye")}) == 0;
}

// Adds the parameter through WithParamInterface, because Lifecycle already derives from Test and
// TestWithParam would bring in a second copy of that base.
class EveryClose : public Lifecycle, public ::testing::WithParamInterface<CloseWay>
{
protected:
    void TearDown() override
    {
        clearTerminationRequest();
        // Ends the agents also when a test failed halfway, and does so before the temporary folder
        // that holds their homes is removed. The results are ignored: there may be no agent to
        // end.
        for (const char* home : {"GnuPG", "Other"})
            QProcess::execute(QStringLiteral("gpgconf"),
                              {QStringLiteral("--homedir"), programFolder() + QLatin1String(home),
                               QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
        Lifecycle::TearDown();
    }
    // Closes the form in the way the parameter says. The assertion at its end leaves just this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void close(TForm1& form)
    {
        switch (GetParam()) {
        case CloseWay::CloseButton:
            answers = {1};
            form.CloseButton1->click();
            break;
        case CloseWay::WindowClose:
            form.close();
            break;
        case CloseWay::SessionEnd:
            form.lifecycle().WMQueryEndSession();
            // A session's end is the query followed by the same request a signal makes, so both
            // calls are needed and in this order.
            [[fallthrough]];
        case CloseWay::EndRequest:
            form.lifecycle().endRequested();
            break;
        }
        // Lets a close that was put off to the event loop take place before the window is checked.
        QApplication::processEvents();
        ASSERT_FALSE(form.isVisible()) << "the program did not close";
    }
};

// The program's own GnuPG home has its agent ended at every close, also when the Params name no
// home (as after a failed nym set-up, which works in P/GnuPG); a home the Params name elsewhere
// has its agent ended too. And no working file outlives the close.
TEST_P(EveryClose, EndsTheAgentOfEveryHomeUsedAndLeavesNoWorkingFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gpg-connect-agent")).isEmpty())
        GTEST_SKIP() << "GnuPG is not installed";
    const QString own = programFolder() + QStringLiteral("GnuPG");
    const QString other = programFolder() + QStringLiteral("Other");
    struct Round
    {
        const char* name;
        QByteArray iniLines;
        QByteArray param;
        bool failedSetUp;
        // The homes whose agents run before the close and must be gone after it.
        QStringList homes;
    };
    // The third round is the widest: the Params name ./Other, yet the agent in the program's own
    // home has to end too.
    const Round rounds[] = {
        {"after a failed nym set-up, no home in the Params",
         {},
         "stunneldelay=1000\r\n",
         true,
         {own}},
        {"the Params name the program's own home",
         "UserDefGpgPaths_Checked=True\r\n",
         "gnupghome=./GnuPG\r\n",
         false,
         {own}},
        {"the Params name another home",
         "UserDefGpgPaths_Checked=True\r\n",
         "gnupghome=./Other\r\n",
         false,
         {own, other}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        // All rounds share one test body, so TearDown does not run between them and this must be
        // done by hand.
        clearTerminationRequest();
        writeIni(round.iniLines);
        write("param.txt", round.param);
        modifiers = Qt::ShiftModifier;
        if (round.failedSetUp)
            store.remove(SettingsStorage::subjectSecretName(dir.path()));
        else
            store.write(SettingsStorage::subjectSecretName(dir.path()),
                        QStringLiteral("secret subject"));
        auto form = makeForm();
        if (round.failedSetUp) {
            answers = {2}; // "Setup"
            TForm1* f = form.get();
            // With the subject secret missing and "Setup" chosen, the start-up gets to the fifth
            // step. EXPECT is used inside it, so that StartupFailed is set even if the agent does
            // not start.
            form->lifecycle().setStartupSteps({{}, {}, {}, {}, [f, own] {
                                                   // Its gpg runs started the agent; then the send
                                                   // failed.
                                                   EXPECT_TRUE(startAgent(own));
                                                   f->clientState().StartupFailed = true;
                                               }});
        } else {
            for (const QString& home : round.homes)
                ASSERT_TRUE(startAgent(home));
        }
        start(*form);
        if (round.failedSetUp) {
            ASSERT_TRUE(form->clientState().StartupFailed);
        }
        // Makes the later check meaningful: an agent that never ran would also count as ended.
        for (const QString& home : round.homes)
            ASSERT_TRUE(test::agentRunning(home)) << home.toStdString();
        // Written after the start-up, so that their absence later is the work of the close alone.
        for (const QString& name : workingFileNames())
            test::writeAll(programFolder() + name, "plain text");

        ASSERT_NO_FATAL_FAILURE(close(*form));
        for (const QString& home : round.homes)
            EXPECT_FALSE(test::agentRunning(home))
                << "the agent of " << home.toStdString() << " outlived the close";
        for (const QString& name : workingFileNames())
            EXPECT_FALSE(QFile::exists(programFolder() + name)) << name.toStdString();
    }
}

// Four ways of closing with three rounds in each, so twelve closes in all.
INSTANTIATE_TEST_SUITE_P(EveryWay, EveryClose,
                         ::testing::Values(CloseWay::CloseButton, CloseWay::WindowClose,
                                           CloseWay::EndRequest, CloseWay::SessionEnd),
                         closeWayName);

// Uses the real dialogs in place of the recorded ones, so the fixture's answers and boxes play no
// part here. The form must go before the two dialogs, which are told of it as their main window.
class RealBoxes : public Lifecycle
{
protected:
    void TearDown() override
    {
        clearTerminationRequest();
        Lifecycle::TearDown();
    }
    std::unique_ptr<TForm1> makeRealForm()
    {
        auto form = std::make_unique<TForm1>(&store);
        box.setMainWindow(form.get());
        local.setMainWindow(form.get());
        form->setMessageBoxes({&box, &local});
        StartupSteps steps = standInSteps(*form);
        // Counts the runs and changes nothing else, so the subject secret is still missing
        // afterwards.
        steps.NymSetupWizard = [this] { ++wizardRuns; };
        form->lifecycle().setStartupSteps(std::move(steps));
        return form;
    }
    // Runs action once the modal box is on screen. A box still shown later than that (one the
    // test did not expect) is closed, so that the test fails instead of hanging.
    void whenBoxShown(std::function<void()> action)
    {
        // The dialog runs its own event loop inside start, so the test's code is blocked
        // meanwhile. Timers still fire in that loop, which is how the action gets in.
        auto* poll = new QTimer(&box);
        QObject::connect(poll, &QTimer::timeout, [this, poll, action] {
            if (!box.isVisible())
                return;
            // Stopped before the action runs, because an action that turns the event loop would
            // otherwise be entered again. Deletion is left to the loop, as the timer is still in
            // its own signal.
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start(10);
        auto* guard = new QTimer(&box);
        QObject::connect(guard, &QTimer::timeout, [this] {
            if (box.isVisible()) {
                ADD_FAILURE() << "a box was left waiting";
                box.reject();
            }
        });
        // The guard keeps firing every five seconds until the dialog is destroyed, so it also
        // catches boxes that appear long after the action.
        guard->start(5000);
    }

    TMsgBxDlg1 box;
    TLocalMsgBxDlg1 local;
    int wizardRuns = 0;
};

TEST_F(RealBoxes, EscapeOnTheWizardOfferCountsAsNoWhileSetupRunsTheWizard)
{
    writeIni();
    store.remove(SettingsStorage::subjectSecretName(dir.path()));
    {
        auto form = makeRealForm();
        whenBoxShown([this] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
        });
        start(*form);
        EXPECT_TRUE(form->clientState().StartupFailed);
        EXPECT_EQ(wizardRuns, 0);
    }
    auto form = makeRealForm();
    // Answers queued beforehand are taken in order, so this second run needs no timer: first the
    // offer, then the notice.
    box.setNextAnswer(2); // "Setup"
    box.setNextAnswer(1); // the notice that follows
    start(*form);
    EXPECT_EQ(wizardRuns, 1);
    // Two entries, both from the second run: the box dismissed with Escape is not in the list.
    ASSERT_EQ(box.answeredBoxes().size(), 2);
    EXPECT_EQ(box.answeredBoxes()[0].secondCaption, QStringLiteral("Setup"));
    // The wizard here left the subject empty, so the later check fails with its notice.
    EXPECT_TRUE(box.answeredBoxes()[1].message.startsWith(
        QStringLiteral("Your 'Secret subject (hSub)' located in Params was not found.")));
}

TEST_F(RealBoxes, AnEndRequestDuringTheRetryQuestionEndsTheStartUpAndClosesNormally)
{
    writeIni({}, test::unusedPort());
    auto form = makeRealForm();
    // A leftover working file, to show that the close after the broken start-up still cleans up.
    write("System/msgtemp.txt", "plain text");
    // The request arrives while the start-up is waiting inside the box. It has to end the box, let
    // the start-up give up, and then close the window.
    whenBoxShown([&] { form->lifecycle().endRequested(); });
    start(*form);
    QApplication::processEvents();
    EXPECT_TRUE(form->clientState().StartupFailed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("System/msgtemp.txt")));
    // No connection was made, so the stored 4000 is saved unchanged.
    EXPECT_TRUE(read("vesperline.ini").contains("SaveHighWaterMark_Text=4000\r\n"));
}

} // namespace
} // namespace vl
