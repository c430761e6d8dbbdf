// SIGTERM reaches the program while its start-up waits: at the session passphrase prompt, and
// while gpg (a script standing in for it in the program folder) hangs. The program must end the
// normal way each time: no box waits, the child is gone, nothing connects, the close handling
// runs.
#include "close_signals.h"
#include "credential_store.h"
#include "keyboard_state.h"
#include "local_msgbox.h"
#include "modal_msgbox.h"
#include "msgbox_kinds.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "process_probes.h"
#include "startable_folder.h"
#include "startup/persisted_settings.h"
#include "startup/program_folder.h"
#include "termination.h"
#include "ui/main_window.h"
#include "ui/window_lifecycle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace vl {
namespace {

// Lists the user's key; hangs (after writing its process id to gpg.pid) at the step whose
// marker file exists in its working folder, P.
constexpr char kGpgScript[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do\n"
    "  case \"$a\" in\n"
    "  --list-keys)\n"
    "    [ -e hang-at-list ] && { echo $$ > gpg.pid; exec sleep 300; }\n"
    "    echo 'pub:u:255:22:0123456789ABCDEF:1700000000:::u:::scESC:::+:::ed25519:::0:'\n"
    "    echo 'fpr:::::::::0123456789ABCDEF0123456789ABCDEF01234567:'\n"
    "    echo 'uid:u::::1700000000::0::Vesper User <vesper@example.org>::::::::::0:'\n"
    "    exit 0;;\n"
    "  --clearsign)\n"
    "    [ -e hang-at-sign ] && { echo $$ > gpg.pid; exec sleep 300; }\n"
    "    exit 2;;\n"
    "  esac\n"
    "done\n"
    "exit 2\n";

class ProgramEnds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
        test::layOutStartableFolder({"GnuPG"});
        writeProgram("GnuPG/gpg", kGpgScript);
        writeProgram("GnuPG/gpgconf", "#!/bin/sh\nexit 0\n"); // the agent's cache flush
        write("vesperline.ini", "[Form1]\r\n"
                                "RetrieveServerNm_Text=127.0.0.1\r\n"
                                "RPort_Value=" +
                                    QByteArray::number(server.port()) +
                                    "\r\n"
                                    "NewsGroupNm_Text=alt.anonymous.messages\r\n"
                                    "StunnelParamFile_Text=rec.cfg\r\n"
                                    "UsersPublicKeys_Text=Vesper User\r\n"
                                    "SaveHighWaterMark_Text=4000\r\n"
                                    "ThrowKeyID1_Checked=True\r\n"
                                    "KeepPasswordSession1_Checked=True\r\n");
        store.write(SettingsStorage::subjectSecretName(dir.path()),
                    QStringLiteral("secret subject"));
        previousQuery = setModifierQuery([] { return Qt::KeyboardModifiers(Qt::NoModifier); });
        previousPause = setPauseFunction([](int) {});
        server.serve(group);

        form = std::make_unique<TForm1>(&store);
        box.setMainWindow(form.get());
        local.setMainWindow(form.get());
        form->setMessageBoxes({&box, &local});
        // As the program wires it.
        signals = std::make_unique<CloseSignals>([this] { form->lifecycle().endRequested(); },
                                                 std::function<void()>());
        ASSERT_TRUE(signals->isActive());
    }
    void TearDown() override
    {
        signals.reset();
        form.reset();
        clearTerminationRequest();
        setPauseFunction(previousPause);
        setModifierQuery(previousQuery);
    }

    void write(const char* name, const QByteArray& bytes) const
    {
        test::writeInProgramFolder(name, bytes);
    }
    void writeProgram(const char* name, const QByteArray& script) const
    {
        write(name, script);
        QFile::setPermissions(programFolder() + QLatin1String(name), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
    }
    QByteArray read(const char* name) const { return test::readInProgramFolder(name); }

    // Counts the modal boxes that come up; the first one gets action, and any later one is a
    // box that waits although the program was told to end: a failure, closed here so the test
    // goes on.
    void watchBoxes(std::function<void()> onFirst)
    {
        auto* poll = new QTimer(&box);
        QObject::connect(poll, &QTimer::timeout, [this, onFirst] {
            if (!box.isVisible()) {
                boxUp = false;
                return;
            }
            if (boxUp)
                return;
            boxUp = true;
            if (++boxesShown == 1 && onFirst) {
                onFirst();
                return;
            }
            ADD_FAILURE() << "a box waits after the request to end";
            box.reject();
        });
        poll->start(10);
    }

    // Runs the start-up and lets the close it has been asked for happen.
    void startUp()
    {
        form->show();
        form->lifecycle().activated();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }

    void expectEndedTheNormalWay()
    {
        EXPECT_TRUE(terminationRequested());
        EXPECT_TRUE(form->clientState().StartupFailed);
        EXPECT_EQ(server.connections(), 0) << "the start-up went on and connected";
        EXPECT_FALSE(form->isVisible()) << "the window did not close";
        // The close handling saved the settings, the passphrase option still on for the next
        // start (the user did not turn it off).
        const QByteArray ini = read("vesperline.ini");
        EXPECT_TRUE(ini.contains("SaveHighWaterMark_Text=4000\r\n")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("KeepPasswordSession1_Checked=True\r\n")) << ini.toStdString();
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vlendXXXXXX")};
    test::NewsGroup group{"alt.anonymous.messages"};
    test::NntpTestServer server;
    MemoryCredentialStore store;
    TMsgBxDlg1 box;
    TLocalMsgBxDlg1 local;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<CloseSignals> signals;
    ModifierQuery previousQuery;
    PauseFunction previousPause;
    bool boxUp = false;
    int boxesShown = 0;
};

TEST_F(ProgramEnds, SigtermAtTheSessionPassphrasePromptEndsTheStartUpWithoutAnotherBox)
{
    watchBoxes([] { ::raise(SIGTERM); });
    startUp();
    EXPECT_EQ(boxesShown, 1); // the prompt, and no "Session passphrase canceled." after it
    expectEndedTheNormalWay();
}

// gpg hangs at the step of the marker; SIGTERM comes once it does.
class GpgHangs : public ProgramEnds, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(GpgHangs, SigtermStopsItAndEndsTheStartUp)
{
    write(GetParam(), "");
    box.setNextAnswer(MsgBxAnswerFirst, QStringLiteral("a passphrase")); // the prompt
    watchBoxes({});
    qint64 pid = 0;
    QTimer signalOnHang;
    QObject::connect(&signalOnHang, &QTimer::timeout, [&] {
        pid = read("gpg.pid").trimmed().toLongLong();
        if (pid > 0) {
            signalOnHang.stop();
            ::raise(SIGTERM);
        }
    });
    signalOnHang.start(10);
    // A runner that keeps waiting has the child killed here, so the test fails instead of
    // hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ADD_FAILURE() << "gpg was still waited for 30 s after SIGTERM";
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    watchdog.start(30000);

    startUp();
    ASSERT_GT(pid, 0) << "gpg did not hang where it should";
    const bool gone = !test::processAlive(pid);
    EXPECT_TRUE(gone) << "gpg outlived the request to end";
    if (!gone)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(boxesShown, 0);
    // Nor was one answered by the hook: only the prompt, when gpg hangs after it.
    QStringList answered;
    for (const AskedBox& asked : box.answeredBoxes())
        answered.append(asked.message);
    EXPECT_EQ(answered,
              QLatin1String(GetParam()) == QLatin1String("hang-at-sign")
                  ? QStringList{QStringLiteral("Session passphrase for key 'Vesper User':")}
                  : QStringList{});
    expectEndedTheNormalWay();
}

INSTANTIATE_TEST_SUITE_P(AtTheKeyListingAndThePassphraseTest, GpgHangs,
                         ::testing::Values("hang-at-list", "hang-at-sign"), [](const auto& info) {
                             return QString::fromLatin1(info.param)
                                 .replace(QLatin1Char('-'), QLatin1Char('_'))
                                 .toStdString();
                         });

} // namespace
} // namespace vl
