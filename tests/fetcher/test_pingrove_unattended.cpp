// The real pingrove, copied into a throwaway "Mixmaster/" folder, refreshes the statistics with
// the real Wget from an HTTP server on 127.0.0.1, unattended, as the client's nym set-up runs it.
#include "fetcher_test_files.h"
#include "folder_web_server.h"
#include "ini_file.h"
#include "process_probes.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using vl::test::readAll;
using vl::test::writeAll;

namespace {

// These six files share the stats address; the seventh, allpingers.txt, comes from an address of
// its own and is therefore checked separately in the tests below.
const QStringList statsNames{"pubring.mix", "mlist.txt",  "mlist2.txt",
                             "rlist.txt",   "rlist2.txt", "type2.list"};

// Distinct contents with bytes a text conversion would spoil.
QByteArray contentOf(const QString& name)
{
    // The name makes one file's contents differ from another's, so a file saved under the wrong
    // name is noticed. Mixed line endings would show a newline conversion. For "mlist.txt" the
    // text part is 22 bytes, and with the 256 that follow the array holds 278.
    QByteArray data = "# " + name.toLatin1() + "\r\nline two\n";
    // Runs through the byte values 0 to 255, so a NUL that cuts the data short or a decoding to
    // text and back changes the result.
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    return data;
}

// Builds a complete program folder, a separate working folder and a served folder for a test, then
// runs pingrove as a child process. The tests judge it from outside: by its exit code, its two
// output streams and the files it leaves behind.
class UnattendedRun : public ::testing::Test
{
protected:
    // A failed assertion or a skip in here returns at once, and GoogleTest then leaves out the
    // test body, so the tests can rely on the folders, the server and the input files being in
    // place.
    void SetUp() override
    {
        // canonicalFilePath() gives an empty string when the file does not exist, which the check
        // below turns into a skip. It also resolves symbolic links, so the link made later points
        // at the actual program.
        const QString wget =
            QFileInfo(QStringLiteral(VL_PROGRAM_FOLDER "/Mixmaster/Wget/wget")).canonicalFilePath();
        python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                     ? QStringLiteral("/usr/bin/python3")
                     : QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (wget.isEmpty() || python.isEmpty())
            GTEST_SKIP() << "needs wget and python3";
        ASSERT_TRUE(root.isValid());
        // mix ends in a slash and file names are appended to it directly; work and www do not, so
        // paths built from them add their own slash.
        mix = root.filePath(QStringLiteral("Mixmaster")) + QLatin1Char('/');
        work = root.filePath(QStringLiteral("work"));
        www = root.filePath(QStringLiteral("www"));
        for (const QString& d :
             {mix + "Wget", mix + "System", work, www + "/stats", www + "/pinger"})
            ASSERT_TRUE(QDir().mkpath(d));
        // The tests expect the INI file and the fetched statistics beside this copy, so what a run
        // writes stays inside the temporary folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VL_PROGRAM_FOLDER "/Mixmaster/pingrove"),
                                mix + QStringLiteral("pingrove")));
        ASSERT_TRUE(QFile::link(wget, mix + QStringLiteral("Wget/wget")));

        writeAll(www + "/pinger/allpingers.txt", contentOf("allpingers.txt"));
        for (const QString& name : statsNames)
            writeAll(www + "/stats/" + name, contentOf(name));
        // The server has to be started before the input files are written, because the port it
        // returns is part of the addresses in them.
        port = server.start(python, www);
        ASSERT_NE(port, 0);

        const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port);
        // The list holds the address without its final slash, a blank line and an entry that is no
        // address. The INI file below has the form with the slash, so a test can tell the restored
        // address from the listed one.
        writeAll(mix + "System/StatURLs.txt", base + "/stats\r\n\r\nabc\r\n");
        // Blank lines and spaces surround the address; the fetch succeeds only if pingrove finds
        // it among them.
        writeAll(mix + "System/StatAllPinger.txt",
                 "\r\n  " + base + "/pinger/allpingers.txt  \r\n\r\n");
        // The address the user chose in an earlier run.
        statsAddress = base + "/stats/";
        writeAll(mix + "pingrove.ini", "[Form1]\r\nComboBox1.Text=" + statsAddress + "\r\n");
    }

    // Prepares the copied pingrove with the given arguments in the working folder.
    void preparePingrove(QProcess& pingrove, const QStringList& arguments) const
    {
        pingrove.setProgram(mix + QStringLiteral("pingrove"));
        pingrove.setArguments(arguments);
        pingrove.setWorkingDirectory(work);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the window be created on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Proxy settings inherited from the environment would send Wget's requests to another host
        // instead of the local server.
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            env.remove(QLatin1String(proxy));
        env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
        pingrove.setProcessEnvironment(env);
    }

    // Runs the copied pingrove with the given arguments in the working folder.
    int runPingrove(const QStringList& arguments)
    {
        QProcess pingrove;
        preparePingrove(pingrove, arguments);
        pingrove.start();
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // returning void. After a timeout the code goes on, and the local QProcess kills the child
        // when it is destroyed on return.
        EXPECT_TRUE(pingrove.waitForStarted(10000));
        // It must end by itself: the client waits for it without a limit.
        EXPECT_TRUE(pingrove.waitForFinished(60000)) << "pingrove did not end by itself";
        // Both members are overwritten by the next run, so logTexts() and the checks on errors
        // refer to the latest one.
        output = pingrove.readAllStandardOutput();
        errors = pingrove.readAllStandardError();
        EXPECT_EQ(pingrove.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        return pingrove.exitCode();
    }

    // The log lines pingrove reported, time stamps checked and removed.
    QStringList logTexts() const
    {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$"));
        QStringList texts;
        for (const QByteArray& line : output.split('\n')) {
            // Output ending in a newline splits into one extra, empty piece, which would otherwise
            // count as a log line.
            if (line.isEmpty())
                continue;
            const QRegularExpressionMatch m = stamp.match(QString::fromUtf8(line));
            texts.append(m.hasMatch() ? m.captured(1) : QString::fromUtf8(line));
        }
        return texts;
    }

    // Declared before server and so destroyed after it: the served folder is still there while the
    // server object goes away.
    QTemporaryDir root;
    QString python, mix, work, www;
    QByteArray statsAddress;
    vl::test::FolderWebServer server;
    int port = 0;
    QByteArray output, errors;
};

TEST_F(UnattendedRun, RefreshesAllSevenFilesWritesTheTimeLogAndEndsByItself)
{
    // The switch is spelled with capitals here and in lower case in the tests below; both
    // spellings must start the refresh.
    ASSERT_EQ(runPingrove({QStringLiteral("-AutoUpdate")}), 0) << errors.toStdString();

    EXPECT_EQ(readAll(mix + "allpingers.txt"), contentOf("allpingers.txt"));
    for (const QString& name : statsNames)
        EXPECT_EQ(readAll(mix + name), contentOf(name)) << name.toStdString();
    EXPECT_EQ(logTexts(),
              (QStringList{"Updated: allpingers.txt", "Updated: pubring.mix", "Updated: mlist.txt",
                           "Updated: mlist2.txt", "Updated: rlist.txt", "Updated: rlist2.txt",
                           "Updated: type2.list"}));

    // Hours and minutes stand together without a colon, as in "03/04/2026 0506", and the line ends
    // in CR LF.
    static const QRegularExpression timeLog(
        QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d \\d{4}\r\n$"));
    EXPECT_TRUE(timeLog.match(QString::fromLatin1(readAll(work + "/timelog.txt"))).hasMatch())
        << readAll(work + "/timelog.txt").toStdString();
    // The time log belongs to the folder pingrove was started in, not to the one it is installed
    // in.
    EXPECT_FALSE(QFile::exists(mix + "timelog.txt"));

    vl::IniFile ini;
    ASSERT_TRUE(ini.load(mix + "pingrove.ini"));
    const QString form = QStringLiteral("Form1");
    // The comparison covers the order too: the key that SetUp() wrote stays first and the ones
    // pingrove adds follow it.
    EXPECT_EQ(ini.keys(form), (QStringList{"ComboBox1.Text", "Top", "Left", "Width", "Height",
                                           "Edit7.Text", "AutoSelectCurrentFolder1.Checked"}));
    EXPECT_EQ(ini.value(form, "ComboBox1.Text"), QString::fromLatin1(statsAddress));
    EXPECT_EQ(ini.value(form, "Edit7.Text"), mix);
    EXPECT_EQ(ini.value(form, "AutoSelectCurrentFolder1.Checked"), QStringLiteral("FALSE"));
    EXPECT_EQ(ini.value(form, "Width"), QStringLiteral("365"));
    EXPECT_EQ(ini.value(form, "Height"), QStringLiteral("289"));
}

// The missing file sits in the middle of the sequence, so the log shows that the refresh carries
// on after a failure. Seven file lines and a closing note make eight, with rlist.txt at index 4.
TEST_F(UnattendedRun, AFileMissingOnTheServerIsReportedAndNoTimeLogIsWritten)
{
    ASSERT_TRUE(QFile::remove(www + "/stats/rlist.txt"));
    EXPECT_NE(runPingrove({QStringLiteral("-autoupdate")}), 0);

    const QStringList texts = logTexts();
    ASSERT_EQ(texts.size(), 8) << output.toStdString();
    EXPECT_EQ(texts[3], QStringLiteral("Updated: mlist2.txt"));
    EXPECT_EQ(texts[4], QStringLiteral("Failed: rlist.txt (Wget exit status 8)"));
    EXPECT_EQ(texts[5], QStringLiteral("Updated: rlist2.txt"));
    EXPECT_EQ(texts[7], QStringLiteral("Not every file was updated: timelog.txt left as it was"));
    // A failed fetch must not leave a file under the real name, for instance one holding the
    // server's error page.
    EXPECT_FALSE(QFile::exists(mix + "rlist.txt"));
    EXPECT_EQ(readAll(mix + "type2.list"), contentOf("type2.list"));
    EXPECT_FALSE(QFile::exists(work + "/timelog.txt"));
}

// The notice goes to standard error, and the refresh runs with what the URL box holds (here the
// address restored from the INI file); without the pinger address its file cannot be fetched.
TEST_F(UnattendedRun, AMissingInputFileIsToldAndTheRefreshRunsWithTheUrlBoxAsItIs)
{
    // Both passes use the same folder. The first ends by putting StatAllPinger.txt back with just
    // a blank line, so in the second pass the file opens but yields no address, and allpingers.txt
    // fails again. That is why the exit code and the count of eight log lines hold for both.
    for (const char* missing : {"System/StatAllPinger.txt", "System/StatURLs.txt"}) {
        SCOPED_TRACE(missing);
        ASSERT_TRUE(QFile::remove(mix + QLatin1String(missing)));
        EXPECT_NE(runPingrove({QStringLiteral("-autoupdate")}), 0);
        EXPECT_TRUE(errors.contains("Cannot open file " + mix.toUtf8() + missing + '.'))
            << errors.toStdString();
        for (const QString& name : statsNames)
            EXPECT_EQ(readAll(mix + name), contentOf(name)) << name.toStdString();
        EXPECT_FALSE(QFile::exists(mix + "allpingers.txt"));
        EXPECT_EQ(logTexts().size(), 8) << output.toStdString();
        writeAll(mix + QLatin1String(missing), "\r\n");
    }
}

TEST_F(UnattendedRun, TerminationSignalsCloseTheWindowSoItsStateIsKept)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // Removes the file from SetUp() or from the previous pass, so the INI file read at the end
        // can only come from this run.
        ASSERT_TRUE(QFile::remove(mix + "pingrove.ini") || !QFile::exists(mix + "pingrove.ini"));
        QProcess pingrove;
        // Without the switch there is no unattended refresh to end the program, so it is the
        // signal that has to.
        preparePingrove(pingrove, {});
        pingrove.start();
        ASSERT_TRUE(pingrove.waitForStarted(10000));
        // Sent before its handler is in place, the signal would end pingrove outright.
        ASSERT_TRUE(vl::test::waitUntilCatches(pingrove, signalNumber, 20000))
            << "pingrove never caught the signal";
        ::kill(static_cast<pid_t>(pingrove.processId()), signalNumber);
        EXPECT_TRUE(pingrove.waitForFinished(20000));
        // QProcess reports a process killed by a signal as CrashExit. NormalExit with code 0
        // therefore shows that pingrove handled the signal and left by its own path.
        EXPECT_EQ(pingrove.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pingrove.exitCode(), 0);

        vl::IniFile ini;
        ASSERT_TRUE(ini.load(mix + "pingrove.ini"));
        EXPECT_EQ(ini.value(QStringLiteral("Form1"), "Width"), QStringLiteral("365"));
        EXPECT_EQ(ini.value(QStringLiteral("Form1"), "Edit7.Text"), mix);
    }
}

} // namespace
