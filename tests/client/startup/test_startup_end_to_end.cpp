/*
 * Starts the built client as a child process in a temporary folder and checks one run from
 * start-up to exit. The set-up goes from the far end to the near one, because each piece needs the
 * port of the one before: news server, TLS server, client tunnel configuration, client settings.
 * The test then follows the client's standard error until the connection shows, notes its child
 * processes, and ends it with SIGTERM. What remains afterwards is the evidence: exit status,
 * processes, files and the commands the news server received.
 */
#include "file_helpers.h"
#include "nntp_test_server.h"
#include "stunnel_fixture.h"
#include "test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The children of a process, from the kernel's process table.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray stat = vl::test::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // The command name stands in parentheses and may itself hold spaces or a closing
        // parenthesis, so the last one ends it. From "42 (a) b) S 7 1" the part kept is "S 7 1":
        // fields[0] is the state and fields[1] the parent, 7. Text without a parenthesis, such as
        // an empty read, is skipped.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            children << pid;
    }
    return children;
}

// True only when gpg ends within 60 seconds with exit code 0; a gpg that cannot start also gives
// false, since waitForFinished then fails.
bool runGpg(const QString& home, const QStringList& arguments)
{
    QProcess gpg;
    gpg.setProcessChannelMode(QProcess::MergedChannels);
    gpg.start(QStringLiteral("gpg"),
              QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch")} +
                  arguments);
    return gpg.waitForFinished(60000) && gpg.exitCode() == 0;
}

// The real program in a throwaway program folder, through a real Stunnel client tunnel to a real
// Stunnel server in front of the scripted news server.
TEST(StartUpEndToEnd, ConnectsThroughTheTunnelAndClosesLeavingNothingBehind)
{
    const QString stunnel = vl::test::stunnelProgram();
    if (stunnel.isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";

    QTemporaryDir programDir(QDir::tempPath() + QStringLiteral("/vle2eXXXXXX"));
    QTemporaryDir serverDir;
    ASSERT_TRUE(programDir.isValid() && serverDir.isValid());
    const QString p = programDir.path() + QLatin1Char('/');
    // Letters, digits and slashes only: "/tmp/vle2eAbCdEf/" passes, while a temporary root with a
    // dot, hyphen or underscore stops the test here.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^/[A-Za-z0-9/]+$")).match(p).hasMatch())
        << p.toStdString();
    for (const char* sub : {"System", "GnuPG", "Stunnel", "Mixmaster/sendmail"})
        ASSERT_TRUE(QDir().mkpath(p + QLatin1String(sub)));
    // Owner access only, as gpg warns about a home folder that others can open.
    QFile::setPermissions(p + QStringLiteral("GnuPG"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_PROGRAM_FOLDER "/vesperline"),
                            p + QStringLiteral("vesperline")));
    ASSERT_TRUE(QFile::link(stunnel, p + QStringLiteral("Stunnel/stunnel")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/gpg"), p + QStringLiteral("GnuPG/gpg")));

    // The user's key in the program's own GnuPG home.
    const QString home = p + QStringLiteral("GnuPG");
    // Written before the first gpg call, because the agent reads its configuration when it starts.
    vl::test::writeAll(home + QStringLiteral("/gpg-agent.conf"), "s2k-count 65536\n");
    ASSERT_TRUE(
        runGpg(home, {QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"),
                      QStringLiteral("e2enym <e2enym@nym.example>"), QStringLiteral("ed25519"),
                      QStringLiteral("sign"), QStringLiteral("never")}));

    // The news group behind the tunnel.
    vl::test::NewsGroup group("alt.anonymous.messages");
    group.addArticle(4990, "an older subject", "body");
    group.addArticle(5000, "the newest subject", "body");
    vl::test::NntpTestServer news;
    news.serve(group);
    vl::test::TestCertificates certs;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(serverDir.path(), certs, &error))
        << error.toStdString();
    vl::test::StunnelServer tlsServer;
    ASSERT_TRUE(tlsServer.start(serverDir.path(), certs, news.port(), &error))
        << error.toStdString();
    // This port goes into both the tunnel's configuration and RPort_Value in the ini; the two must
    // agree, or the client never reaches the tunnel.
    const int local = vl::test::freeLoopbackPort();
    vl::test::writeAll(p + QStringLiteral("Stunnel/e2e.cfg"),
                       vl::test::stunnelClientConfig(local, tlsServer.port(), certs.caFile));

    vl::test::writeAll(p + QStringLiteral("System/trustedkey.asc"), "12345678DEADBEEF\r\n");
    vl::test::writeAll(p + QStringLiteral("Mixmaster/mix.cfg"), "SENDMAIL old\r\n");
    vl::test::writeAll(p + QStringLiteral("param.txt"), "stunneldelay=1000\r\n"
                                                        "gnupghome=./GnuPG\r\n"
                                                        "gnupgpath=./GnuPG/gpg\r\n"
                                                        "pubkeyringpath=./GnuPG/pubring.kbx\r\n"
                                                        "seckeyringpath=./GnuPG/secring.gpg\r\n");
    // The server address is the near end of the tunnel, not the news server itself.
    // StunnelParamFile_Text names the configuration written above, and UsersPublicKeys_Text
    // matches the name of the generated key.
    vl::test::writeAll(p + QStringLiteral("vesperline.ini"),
                       "[Form1]\r\n"
                       "RetrieveServerNm_Text=127.0.0.1\r\n"
                       "RPort_Value=" +
                           QByteArray::number(local) +
                           "\r\n"
                           "UseRetrieveStunnelCB_Checked=True\r\n"
                           "StunnelParamFile_Text=e2e.cfg\r\n"
                           "NewsGroupNm_Text=alt.anonymous.messages\r\n"
                           "UsersPublicKeys_Text=e2enym\r\n"
                           "UserDefGpgPaths_Checked=True\r\n"
                           "StaticSubjectEB_Text=e2e secret subject\r\n"
                           "SaveHighWaterMark_Text=4000\r\n"
                           "MaxMsgDL_Value=300\r\n"
                           "ThrowKeyID1_Checked=True\r\n");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window exist without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("vesperline.connection.info=true"));
    program.setProcessEnvironment(env);
    program.setStandardInputFile(QProcess::nullDevice());
    program.setWorkingDirectory(p);
    program.start(p + QStringLiteral("vesperline"), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Waits until the log shows what the window shows after connecting.
    QByteArray log;
    // 5000 is the newest article in the group. The stored mark of 4000 lies 1000 behind it, more
    // than the 300 of MaxMsgDL_Value, so the expected mark is 5000 - 300 = 4700.
    const QByteArray shown = "SvrHigh: 5000 | Last WM: 4700";
    QDeadlineTimer deadline(60000);
    while (!log.contains(shown) && !log.contains("start-up failed") && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        // This waits on standard output, the default read channel, but standard error is buffered
        // meanwhile. The 100 ms limit lets the loop look at that text and at its other end
        // conditions regularly.
        program.waitForReadyRead(100);
        log += program.readAllStandardError();
    }
    // Taken while the program still runs: once it has ended, a surviving child gets another parent
    // and could no longer be found this way.
    const QList<qint64> children = childrenOf(program.processId());

    // Plain text of the work area, saved as an encryption would; the close must scrub it.
    vl::test::writeAll(p + QStringLiteral("System/msgtemp.txt"), "plain text of a message");
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    log += program.readAllStandardError();

    ASSERT_TRUE(log.contains(shown)) << log.constData();
    // A SIGTERM left to its default action would count as a crash exit, so a normal exit with code
    // 0 shows that the program handled the signal and closed itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Fatal, because with an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(children.isEmpty()) << "no Stunnel was started";
    for (const qint64 child : children)
        EXPECT_FALSE(vl::test::processAlive(child)) << "child " << child << " left running";
    EXPECT_FALSE(QFile::exists(p + QStringLiteral("System/msgtemp.txt")));
    const QByteArray ini = vl::test::readAll(p + QStringLiteral("vesperline.ini"));
    EXPECT_TRUE(ini.contains("SaveHighWaterMark_Text=4700\r\n")) << ini.constData();
    const std::vector<std::string> commands = news.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "Group alt.anonymous.messages"),
              commands.end());
    // The close still has to travel through the tunnel, so it may reach the news server after the
    // program has ended.
    EXPECT_TRUE(news.waitForClose(std::chrono::seconds(5)));
    // The commands are fetched again because the earlier copy may predate QUIT; that copy serves
    // only to keep back() from being called on an empty list.
    EXPECT_EQ(commands.empty() ? std::string() : news.commands().back(), "QUIT");

    // The agent is a daemon that outlives the gpg calls, so it is stopped before its home folder
    // is removed at the end of the test.
    QProcess::execute(
        QStringLiteral("gpgconf"),
        {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

} // namespace
