// A run killed (SIGKILL, as by a power cut) while its operation works leaves its plain text in
// the program folder; the next start of the program scrubs and deletes it, and its close ends the
// agent the killed run left. Each operation runs in a child (killed_run) on real gpg, held at its
// working step by a gpg that waits once its run has ended or by the Mixmaster stand-in that waits,
// is killed there, and the real program is started in the folder again.
#include "file_helpers.h"
#include "gpg_test_home.h"
#include "mixmaster/mint_folder.h"
#include "mixmaster/mixmaster.h"
#include "process_probes.h"
#include "test_paths.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

namespace vl {
namespace {

using test::readAll;
using test::writeAll;

constexpr char kMessageText[] = "Meet me at the old mill at nine, bring the ledger";
constexpr char kSecretSubject[] = "a heron stole my kite";

struct KilledRun
{
    const char* name;
    const char* operation; // killed_run's
    const char* holdGpgAt; // the gpg run with this argument waits once it has ended; or
    bool holdMix;          // mix waits
    QStringList leftAtKill;
};

const KilledRun kRuns[] = {
    {"SendAtTheSigning", "send", "--sign", false, {"plain.txt", "System/msgtemp.txt"}},
    {"SendAtMixmaster",
     "send",
     nullptr,
     true,
     {"plain.txt", "encrypt.txt.gpg", "System/msgtemp.txt", "Mixmaster/mailout.txt"}},
    {"DecryptionAtGpg", "decrypt", "--decrypt-files", false, {"encrypt.txt.gpg", "encrypt.txt"}},
    {"SetUpAtThePackage", "setup", "--encrypt", false, {"GnuPG/hSub.txt", "encrypted.txt"}},
    {"SetUpAtMixmaster", "setup", nullptr, true, {"GnuPG/hSub.txt", "Mixmaster/mailout.txt"}},
};

void PrintTo(const KilledRun& run, std::ostream* os)
{
    *os << run.name;
}

// The real gpg for every run; the one whose arguments hold VL_HOLD_GPG_AT, once it has ended,
// writes its process id to VL_HELD_MARK and waits until it is killed.
QByteArray holdingGpgScript(const QString& realGpg)
{
    return "#!/bin/sh\n"
           "'" +
           QFile::encodeName(realGpg) +
           "' \"$@\"\n"
           "status=$?\n"
           "for a in \"$@\"; do\n"
           "  if [ -n \"$VL_HOLD_GPG_AT\" ] && [ \"$a\" = \"$VL_HOLD_GPG_AT\" ]; then\n"
           "    echo $$ >> \"$VL_HELD_MARK\"\n"
           "    exec sleep 600\n"
           "  fi\n"
           "done\n"
           "exit $status\n";
}

class KilledRunFixture : public ::testing::TestWithParam<KilledRun>, public test::NymClientFolder
{
protected:
    void SetUp() override
    {
        if (const QString unavailable = prepare(); !unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        const QString gpg = QFileInfo(P + QStringLiteral("GnuPG/gpg")).canonicalFilePath();
        ASSERT_FALSE(gpg.isEmpty());
        ASSERT_TRUE(QFile::remove(P + QStringLiteral("GnuPG/gpg")));
        writeAll(P + QStringLiteral("GnuPG/gpg"), holdingGpgScript(gpg));
        QFile::setPermissions(P + QStringLiteral("GnuPG/gpg"), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VL_PROGRAM_FOLDER "/vesperline"),
                                P + QStringLiteral("vesperline")));
        writeAll(P + QStringLiteral("param.txt"), "gnupghome=./GnuPG\r\n");
        writeAll(P + QStringLiteral("vesperline.ini"),
                 "[Form1]\r\nUsersPublicKeys_Text=Vesper User\r\nUserDefGpgPaths_Checked=True\r\n"
                 "ThrowKeyID1_Checked=True\r\n");
        writeAll(P + QStringLiteral("Mixmaster/timelog.txt"),
                 QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toLatin1() +
                     " 0810\r\n");
        writeAll(sendmailIniPath(), "smtp_server=127.0.0.1\r\nsmtp_port=25\r\n");
        writeAll(P + QStringLiteral("System/MintHeaders.txt"),
                 "From: your-nym-name-here\r\nTo: friend@example.net\r\nSubject: hello\r\n");
        writeAll(P + QStringLiteral("System/SendHeaders.txt"),
                 "To: send@nym.test\r\nChain: alpha,beta\r\nSubject: via the nym\r\n");
        held = P.chopped(1) + QStringLiteral(".held");
    }
    void TearDown() override
    {
        for (const QByteArray& line : readAll(held).split('\n'))
            if (const qint64 pid = line.trimmed().toLongLong(); pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        QFile::remove(held);
    }

    // The operation's input: the letter itself, or the letter encrypted to the user.
    QString operationText(const KilledRun& run) const
    {
        if (run.operation == QByteArrayView("setup"))
            return QLatin1String(kSecretSubject);
        const QString letter = QStringLiteral("Dear friend,\n") + QLatin1String(kMessageText);
        if (run.operation == QByteArrayView("send"))
            return letter;
        QProcess encrypt;
        encrypt.start(QStandardPaths::findExecutable(QStringLiteral("gpg")),
                      {QStringLiteral("--homedir"), home.home(), QStringLiteral("--batch"),
                       QStringLiteral("--always-trust"), QStringLiteral("--armor"),
                       QStringLiteral("--recipient"), user, QStringLiteral("--encrypt")});
        encrypt.waitForStarted();
        encrypt.write(letter.toUtf8());
        encrypt.closeWriteChannel();
        encrypt.waitForFinished(60000);
        return QString::fromLatin1(encrypt.readAllStandardOutput());
    }

    // Every file in P (links aside) that holds the message text or the secret subject.
    QStringList filesHoldingSecrets() const
    {
        QStringList holders;
        QDirIterator it(P, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).isSymLink())
                continue;
            const QByteArray bytes = readAll(path);
            if (bytes.contains(kMessageText) || bytes.contains(kSecretSubject))
                holders.append(path.mid(P.size()));
        }
        return holders;
    }

    QStringList workingFilesThere(const QStringList& names) const
    {
        QStringList there;
        for (const QString& name : names)
            if (QFile::exists(P + name))
                there.append(name);
        return there;
    }

    QString held; // beside P: the held child's process id
};

TEST_P(KilledRunFixture, TheNextStartScrubsWhatTheKilledRunLeftAndItsCloseEndsTheAgent)
{
    const KilledRun& run = GetParam();
    const QString text = operationText(run);
    ASSERT_FALSE(text.isEmpty());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("VL_HELD_MARK"), held);
    env.remove(QStringLiteral("VL_STANDIN_RECORD"));
    if (run.holdGpgAt)
        env.insert(QStringLiteral("VL_HOLD_GPG_AT"), QLatin1String(run.holdGpgAt));
    if (run.holdMix)
        env.insert(QStringLiteral("VL_MIX_MODE"), QStringLiteral("hold"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QStringLiteral(VL_KILLED_RUN), {QLatin1String(run.operation), P, text});
    ASSERT_TRUE(child.waitForStarted(10000));
    QDeadlineTimer deadline(120000);
    while (readAll(held).isEmpty() && child.state() == QProcess::Running && !deadline.hasExpired())
        child.waitForFinished(50);
    ASSERT_FALSE(readAll(held).isEmpty())
        << "never held at its working step: " << child.readAll().toStdString();

    // Killed at its working step: the plain text lies in the folder.
    EXPECT_EQ(workingFilesThere(run.leftAtKill), run.leftAtKill);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(workingFilesThere(run.leftAtKill), run.leftAtKill);
    ASSERT_FALSE(filesHoldingSecrets().isEmpty()) << "nothing to find: the search finds nothing";

    QProcess program;
    QProcessEnvironment programEnv = QProcessEnvironment::systemEnvironment();
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    programEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.setProcessEnvironment(programEnv);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardInputFile(QProcess::nullDevice());
    program.setWorkingDirectory(P);
    program.start(P + QStringLiteral("vesperline"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntilCatches(program, SIGTERM, 30000))
        << "the program did not come up: " << program.readAll().toStdString();

    // Started again: nothing of it is left.
    EXPECT_TRUE(workingFilesThere(run.leftAtKill).isEmpty())
        << workingFilesThere(run.leftAtKill).join(' ').toStdString();
    EXPECT_TRUE(filesHoldingSecrets().isEmpty()) << filesHoldingSecrets().join(' ').toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    EXPECT_TRUE(filesHoldingSecrets().isEmpty()) << filesHoldingSecrets().join(' ').toStdString();
    EXPECT_FALSE(test::agentRunning(home.home()))
        << "the agent the killed run left outlived the close";
}

INSTANTIATE_TEST_SUITE_P(AtTheWorkingStep, KilledRunFixture, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vl
