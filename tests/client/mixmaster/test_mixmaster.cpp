#include "file_helpers.h"
#include "mint_folder.h"
#include "mixmaster/mixmaster.h"
#include "small_filesystem.h"
#include "startup/program_folder.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using vl::test::inodeOf;
using vl::test::readAll;
using vl::test::writeAll;

// A line counts when its first eight characters are "sendmail" in any case, so "sendmailer=1" is
// replaced as well, while a leading blank or "#" rules a line out. The whole line is replaced but
// keeps its own line end, or the lack of one. The byte \xff shows that the rest is handled as
// bytes, not as decoded text.
TEST(MixCfg, OnlyTheFirstSendmailLineIsRewrittenAndEveryOtherByteStays)
{
    const QString sender = QStringLiteral("/opt/vl/Mixmaster/sendmail/sendmail");
    struct Case
    {
        const char* name;
        QByteArray before;
        // No value means that there is no line to rewrite, which tells the caller that nothing
        // needs saving.
        std::optional<QByteArray> after;
    };
    const Case cases[] = {
        {"first of two, CR LF kept", "# c\r\nsendmail old -t\r\nSENDMAIL second\r\n",
         QByteArray("# c\r\nSENDMAIL /opt/vl/Mixmaster/sendmail/sendmail\r\nSENDMAIL second\r\n")},
        {"commented and indented lines pass, case and a tab do not matter",
         "#sendmail x\n  sendmail indented\nSendMail\tC:\\old\nrest \xff\n",
         QByteArray("#sendmail x\n  sendmail indented\nSENDMAIL "
                    "/opt/vl/Mixmaster/sendmail/sendmail\nrest \xff\n")},
        {"last line without a line end", "REMIX y\nsendmail",
         QByteArray("REMIX y\nSENDMAIL /opt/vl/Mixmaster/sendmail/sendmail")},
        {"only the first eight characters count", "sendmailer=1\n",
         QByteArray("SENDMAIL /opt/vl/Mixmaster/sendmail/sendmail\n")},
        {"no such line", "#sendmail x\nsendmai\r\n sendmail\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::rewriteSendmailLine(c.before, sender), c.after) << c.name;
}

TEST(MixCfg, FixMixCfgSendmailSavesOnlyWhenThereIsALineToFix)
{
    QTemporaryDir dir;
    vl::setProgramFolder(dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("Mixmaster")));
    // A missing mix.cfg is not an error, and the call must not create one.
    EXPECT_TRUE(vl::FixMixCfgSendmail());
    EXPECT_FALSE(QFile::exists(vl::mixCfgPath()));

    writeAll(vl::mixCfgPath(), "#sendmail none\r\n");
    // Equal contents would not show whether the file was written again. A save that puts a new
    // file in place changes the inode, so the same number shows that the old file was left alone.
    const ino_t before = inodeOf(vl::mixCfgPath());
    EXPECT_TRUE(vl::FixMixCfgSendmail());
    EXPECT_EQ(readAll(vl::mixCfgPath()), QByteArray("#sendmail none\r\n"));
    EXPECT_EQ(inodeOf(vl::mixCfgPath()), before) << "saved although nothing changed";

    QFile::remove(vl::mixCfgPath());
    writeAll(vl::mixCfgPath(), "SENDMAIL C:\\mix\\sendmail.exe\r\nREMAILER x\r\n");
    ASSERT_TRUE(vl::FixMixCfgSendmail());
    EXPECT_EQ(readAll(vl::mixCfgPath()), "SENDMAIL " + QFile::encodeName(dir.path()) +
                                             "/Mixmaster/sendmail/sendmail\r\nREMAILER x\r\n");
}

TEST(MixCfg, FixMixCfgSendmailOnAFullDiskSaysSoAndKeepsTheOldFile)
{
    vl::test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    vl::setProgramFolder(fs.path());
    QDir().mkpath(fs.filePath(QStringLiteral("Mixmaster")));
    const QByteArray old = "SENDMAIL C:\\mix\\sendmail.exe\r\nREMAILER x\r\n";
    writeAll(vl::mixCfgPath(), old);
    // The disk is filled only after the old file is written, so what fails is the saving of the
    // new text. The old contents must survive that failure whole.
    fs.fill();
    QString error;
    EXPECT_FALSE(vl::FixMixCfgSendmail(&error));
    EXPECT_TRUE(error.contains(vl::mixCfgPath())) << error.toStdString();
    EXPECT_EQ(readAll(vl::mixCfgPath()), old);
}

// A program folder whose Mixmaster and mail sender are the stand-ins.
class MixSend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vl::setProgramFolder(dir.path());
        vl::test::installMixStandIns();
        writeAll(vl::sendmailIniPath(),
                 "[sendmail]\r\nsmtp_server=mail.example.org\r\nsmtp_port=25\r\n");
        writeAll(vl::mailoutPath(),
                 "To: nym@example.net\r\nChain: alpha,beta\r\nSubject: s\r\n\r\nbody\r\n");
        qputenv("VL_STANDIN_RECORD", QFile::encodeName(record));
    }
    // The variables belong to the whole test process, so a mode left set would steer the sends of
    // later tests.
    void TearDown() override
    {
        qunsetenv("VL_STANDIN_RECORD");
        qunsetenv("VL_MIX_MODE");
        qunsetenv("VL_SENDMAIL_MODE");
    }
    // Runs a send as the client does: its output goes below the status line of the work area.
    vl::MixSendOutcome send(QString* workArea = nullptr)
    {
        const vl::ProcessResult run = vl::GetDosOutput(vl::mixSendRequest());
        const QString text = QStringLiteral("Mixmaster preparing to send - stand by...\r\n") +
                             run.output + run.errorText;
        if (workArea)
            *workArea = text;
        // The verdict needs both the result of the run and the text, since an error may be told
        // only in the output.
        return vl::classifyMixSend(run, text);
    }

    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString record = dir.filePath(QStringLiteral("record.txt"));
};

TEST_F(MixSend, SentMessageGoesThroughMixToTheMailSenderAndItsLog)
{
    QString workArea;
    EXPECT_EQ(send(&workArea), vl::MixSendOutcome::Sent) << workArea.toStdString();
    const QByteArray given = readAll(record);
    // mixFolder() ends in "/", which a program does not see in its working directory, so the last
    // character is taken off.
    EXPECT_TRUE(given.contains("mix cwd: " + QFile::encodeName(vl::mixFolder().chopped(1))));
    EXPECT_TRUE(given.contains("mix argv: [mailout.txt] [--send] [--mail]\n"));
    EXPECT_TRUE(given.contains("sendmail input:\nTo: nym@example.net\r\nChain: alpha,beta\r\n"));
    EXPECT_EQ(vl::selectSendmailLogLines(QString::fromLatin1(readAll(vl::sendmailDebugLogPath()))),
              (QStringList{"Connecting to mail.example.org:25", "Connected.", "250 2.1.0 Ok",
                           "Disconnecting", "Disconnected."}));
}

TEST_F(MixSend, EveryFailureOfMixOrItsMailSenderIsToldApartFromASend)
{
    struct Case
    {
        const char* mixMode;
        const char* senderMode;
        vl::MixSendOutcome expected;
    };
    using O = vl::MixSendOutcome;
    // In the first two rows mix itself is in its "send" mode and the mail sender is what fails; in
    // the others the sender is "ok" and mix fails.
    const Case cases[] = {
        {"send", "hostnotfound", O::ReportedError},
        {"send", "refused", O::ReportedError},
        {"error", "ok", O::ReportedError},
        {"error-exit0", "ok", O::ReportedError},
        {"exception", "ok", O::ReportedError},
        {"nopath", "ok", O::ReportedError},
        {"exit", "ok", O::Failed},
        {"crash", "ok", O::Failed},
    };
    for (const Case& c : cases) {
        qputenv("VL_MIX_MODE", c.mixMode);
        qputenv("VL_SENDMAIL_MODE", c.senderMode);
        QString workArea;
        EXPECT_EQ(send(&workArea), c.expected)
            << c.mixMode << "/" << c.senderMode << ": " << workArea.toStdString();
    }
    // A missing mix is a failed send, not a sent message.
    QFile::remove(vl::mixProgram());
    QString workArea;
    EXPECT_EQ(send(&workArea), O::CouldNotStart);
    // The text in the work area must also tell the user why nothing was sent.
    EXPECT_TRUE(workArea.contains(QLatin1String("Could not execute command line!")));
}

TEST(SendmailLog, SelectsMarkedLinesFromTheir22ndCharacter)
{
    const QString stamp = QStringLiteral("26/12/21 14:00:00 "); // 18 characters, then the tag
    // The 18 characters of the stamp and the three of a tag such as "** " make 21, so the text
    // starts at the 22nd. Lines tagged ">>" are left out, and <EOL> splits a reply into several
    // lines.
    const QString log = stamp + "** Connecting to h:25\r\n" + stamp + "** Connected.\r\n" + stamp +
                        "<< 220 ready<EOL>\r\n" + stamp + ">> EHLO x\r\n" + stamp +
                        "<< 250-h<EOL>250 OK<EOL><EOL>\r\n" + stamp +
                        "** Connected. << 221 both\r\n" + stamp + "** Disconnected.\n" + stamp +
                        "** Disconnected.\n" + "short << x\n" + stamp + "<< " +
                        QString(2000, QLatin1Char('z')) + "\n";
    // The line with both "Connected." and "<<" is listed once for each mark. The two
    // "Disconnected." lines give one entry. "short << x" has a mark but ends before its 22nd
    // character, which leaves an empty entry, and the 2000 characters are cut to 1000.
    EXPECT_EQ(vl::selectSendmailLogLines(log),
              (QStringList{"Connecting to h:25", "Connected.", "220 ready", "250-h", "250 OK",
                           "Connected. << 221 both", "Connected. << 221 both", "Disconnected.", "",
                           QString(1000, QLatin1Char('z'))}));
}

TEST_F(MixSend, CleanUpScrubsAndDeletesTheMessageAndEmptiesTheSenderLog)
{
    ASSERT_EQ(send(), vl::MixSendOutcome::Sent);
    ASSERT_GT(QFileInfo(vl::sendmailDebugLogPath()).size(), 0);
    vl::cleanUpMixSend(vl::SenderLog::Keep);
    EXPECT_FALSE(QFile::exists(vl::mailoutPath()));
    EXPECT_GT(QFileInfo(vl::sendmailDebugLogPath()).size(), 0);
    // Written again so that the second clean-up also has a message to delete. Scrub then empties
    // the log but leaves the file in place, whereas Keep left its contents.
    writeAll(vl::mailoutPath(), "To: x\r\n");
    vl::cleanUpMixSend(vl::SenderLog::Scrub);
    EXPECT_FALSE(QFile::exists(vl::mailoutPath()));
    EXPECT_TRUE(QFile::exists(vl::sendmailDebugLogPath()));
    EXPECT_EQ(QFileInfo(vl::sendmailDebugLogPath()).size(), 0);
}

} // namespace
