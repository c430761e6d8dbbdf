#include "file_helpers.h"
#include "process_probes.h"
#include "test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Starts the program of the folder (ending in "/") there, on the offscreen platform, with no
// input and its errors on the test's output.
void startOffscreen(QProcess& program, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardInputFile(QProcess::nullDevice());
    program.setWorkingDirectory(folder);
    program.start(folder + QStringLiteral("vesperline"), {});
}

TEST(VesperlineProgram, ComesUpAndClosesNormallyOnSigterm)
{
    const QString folder = QStringLiteral(VL_PROGRAM_FOLDER "/");
    QFile::remove(folder + QStringLiteral("vesperline.ini"));

    QProcess program;
    startOffscreen(program, folder);
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    // The program catches SIGTERM from right after it shows its main window.
    ASSERT_TRUE(vl::test::waitUntilCatches(program, SIGTERM, 30000))
        << "the main window did not come up";

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The normal close ran: it saved the window's values.
    QFile ini(folder + QStringLiteral("vesperline.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Form1_Left="));
}

// The real program in a program folder of its own whose gpg hangs at the start-up's key listing:
// SIGTERM ends the program and gpg, and no box about gpg's end holds the program.
TEST(VesperlineProgram, SigtermWhileGpgHangsAtTheKeyListingEndsProgramAndGpg)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vlbinXXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString p = dir.path() + QLatin1Char('/');
    for (const char* sub : {"System", "Stunnel", "Mixmaster", "GnuPG"})
        ASSERT_TRUE(QDir().mkpath(p + QLatin1String(sub)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_PROGRAM_FOLDER "/vesperline"), p + "vesperline"));
    using vl::test::writeAll;
    writeAll(p + "System/trustedkey.asc", "12345678DEADBEEF\r\n");
    writeAll(p + "Mixmaster/mix.cfg", "SENDMAIL old\r\n");
    writeAll(p + "Stunnel/stunnel", "");
    writeAll(p + "Stunnel/rec.cfg", "foreground = yes\n");
    writeAll(p + "param.txt", "stunneldelay=1000\r\n");
    writeAll(p + "vesperline.ini", "[Form1]\r\n"
                                   "RetrieveServerNm_Text=127.0.0.1\r\n"
                                   "RPort_Value=9\r\n"
                                   "NewsGroupNm_Text=alt.anonymous.messages\r\n"
                                   "StunnelParamFile_Text=rec.cfg\r\n"
                                   "UsersPublicKeys_Text=Vesper User\r\n"
                                   "StaticSubjectEB_Text=secret subject\r\n"
                                   "ThrowKeyID1_Checked=True\r\n");
    writeAll(p + "GnuPG/gpg", "#!/bin/sh\n"
                              "for a; do\n"
                              "  if [ \"$a\" = --list-keys ]; then\n"
                              "    echo $$ > \"$(dirname \"$0\")/gpg.pid\"\n"
                              "    exec sleep 300\n"
                              "  fi\n"
                              "done\n"
                              "exit 2\n");
    writeAll(p + "GnuPG/gpgconf", "#!/bin/sh\nexit 0\n");
    for (const char* script : {"GnuPG/gpg", "GnuPG/gpgconf"})
        QFile::setPermissions(p + QLatin1String(script),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    QProcess program;
    startOffscreen(program, p);
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    qint64 gpg = 0;
    QDeadlineTimer hung(60000);
    while (gpg == 0 && !hung.hasExpired() && program.state() == QProcess::Running) {
        gpg = vl::test::readAll(p + "GnuPG/gpg.pid").trimmed().toLongLong();
        if (gpg == 0)
            QThread::msleep(50);
    }
    ASSERT_GT(gpg, 0) << "the start-up did not reach the key listing";
    QThread::msleep(200); // the runner waits for it

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(15000);
    const bool gpgGone = !vl::test::processAlive(gpg);
    if (!ended)
        program.kill();
    if (!gpgGone)
        ::kill(static_cast<pid_t>(gpg), SIGKILL);
    program.waitForFinished(5000);
    EXPECT_TRUE(ended) << "the program was still running 15 s after SIGTERM";
    EXPECT_TRUE(gpgGone) << "gpg outlived the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
