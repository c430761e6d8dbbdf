/*
 * Runs small helper programs and shell children through GetDosOutput, RunHiddenWait and
 * ExecAndWait, and checks the output, exit state, folder, environment and lifetime that result.
 * Pause, bring-to-front, console and runner hooks are set for the whole process, so the fixture
 * resets them after each test. The tests of ending send a real SIGTERM from a timer, which works
 * only because the runner keeps the event loop going while it waits. The request to end also
 * outlasts a run and must be cleared before the next ordinary one. Where a child's process id
 * matters, it is passed back through a file.
 */
#include "close_signals.h"
#include "pause.h"
#include "process/process_runner.h"
#include "process_probes.h"
#include "termination.h"
#include "test_paths.h"
#include "ui/console_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The helper carries out its arguments as a chain of commands: "print", "ready\n", "wait-file" and
// a path prints the text and then waits for that file.
const QString helper = QStringLiteral(VL_STANDINS_DIR "/runner_helper");

vl::ProcessRequest helperRun(QStringList arguments)
{
    vl::ProcessRequest request;
    request.program = helper;
    request.arguments = std::move(arguments);
    return request;
}

// A file that is missing or unreadable gives an empty string, which the polling code below takes
// as "not written yet".
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Runs with zero-length pauses and records them, restoring the real pause afterwards.
class ProcessRunner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The function holds a pointer to this fixture, so it must not stay set after the test.
        // TearDown replaces it.
        vl::setPauseFunction([this](int ms) { pauses.push_back(ms); });
    }
    void TearDown() override
    {
        vl::setPauseFunction({});
        vl::setBringToFrontHook({});
        vl::setConsoleFactory({});
        // Without this a later test would call the fake runner, whose captured locals no longer
        // exist.
        vl::setProcessRunner({});
    }
    std::vector<int> pauses;
};

struct CaptureCase
{
    const char* name;
    QStringList arguments;
    QByteArray expected;
};

QByteArray numberedLines(int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += QByteArray("line ") + QByteArray::number(i).rightJustified(4, '0') + '\n';
    return all;
}

// The strict alternation of the two streams can only come back if they are captured in the order
// written. Reading one after the other would give all the "out" lines first.
QByteArray interleaved(int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += "out " + QByteArray::number(i) + "\nerr " + QByteArray::number(i) + '\n';
    return all;
}

TEST_F(ProcessRunner, GetDosOutputCapturesBothStreamsWholeAndInOrder)
{
    // The last case needs its explicit length of 7, because a QByteArray made from a plain C
    // string would stop at the zero byte. The accented letter is one character in the argument but
    // two bytes, c3 and a9, in the output, so the result has seven characters.
    const CaptureCase cases[] = {
        {"nothing printed", {QStringLiteral("exit"), QStringLiteral("0")}, QByteArray()},
        {"far above one 255-byte piece",
         {QStringLiteral("lines"), QStringLiteral("2000")},
         numberedLines(2000)},
        {"stderr interleaved with stdout",
         {QStringLiteral("interleave"), QStringLiteral("300")},
         interleaved(300)},
        {"bytes after a zero byte",
         {QStringLiteral("zero"), QStringLiteral("print"), QStringLiteral("\xe9nd")},
         QByteArray("a\0b\xc3\xa9nd", 7)},
    };
    for (const CaptureCase& c : cases) {
        const vl::ProcessResult result = vl::GetDosOutput(helperRun(c.arguments));
        EXPECT_TRUE(result.exitedCleanly()) << c.name;
        EXPECT_TRUE(result.errorText.isEmpty()) << c.name;
        // One Latin-1 character per byte: the bytes come back exactly.
        EXPECT_EQ(result.output.toLatin1(), c.expected) << c.name;
        EXPECT_EQ(result.output.size(), c.expected.size()) << c.name;
    }
}

TEST_F(ProcessRunner, InputTextIsFollowedByEndOfInput)
{
    vl::ProcessRequest request = helperRun({QStringLiteral("echo-stdin")});
    // The helper prints <EOF> once its input ends, so the input has to be closed after the text.
    // The mixed line ends show that nothing is translated on the way.
    request.input = QByteArray("first line\r\nsecond\n");
    EXPECT_EQ(vl::GetDosOutput(request).output, QStringLiteral("first line\r\nsecond\n<EOF>\n"));
}

TEST_F(ProcessRunner, WithoutInputTextStandardInputIsTheNullDevice)
{
    // echo-stdin would wait for ever on a terminal or an open pipe.
    for (auto run : {vl::GetDosOutput, vl::RunHiddenWait}) {
        // The helper writes this file only after echo-stdin has finished. Its existence therefore
        // shows that the input ended, whichever of the two functions ran it.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("o"));
        const vl::ProcessResult result =
            run(helperRun({QStringLiteral("echo-stdin"), QStringLiteral("write-cwd"), out}));
        EXPECT_TRUE(result.exitedCleanly());
        EXPECT_TRUE(QFile::exists(out));
    }
    EXPECT_EQ(vl::GetDosOutput(helperRun({QStringLiteral("stdin-kind")})).output,
              QStringLiteral("null\n"));
}

TEST_F(ProcessRunner, ProgramThatCannotStartGivesTheDesignedError)
{
    QTemporaryDir dir;
    // Written as an ordinary file without execute permission. It has to give the same error as a
    // path that does not exist.
    const QString notExecutable = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program\n");
    f.close();
    for (const QString& program : {dir.filePath(QStringLiteral("missing")), notExecutable}) {
        vl::ProcessRequest request;
        request.program = program;
        // Input is set as well, so the case covers text waiting for a child that never came to be.
        request.input = QByteArray("secret\n");
        const vl::ProcessResult result = vl::GetDosOutput(request);
        EXPECT_FALSE(result.started()) << program.toStdString();
        EXPECT_EQ(result.errorText, QStringLiteral("Could not execute command line!"));
        EXPECT_TRUE(result.output.isEmpty());
    }
    // The program itself could start here. A missing working folder alone must count as not
    // started.
    vl::ProcessRequest noFolder = helperRun({});
    noFolder.workingFolder = dir.filePath(QStringLiteral("no-such-folder"));
    EXPECT_FALSE(vl::RunHiddenWait(noFolder).started());
}

TEST_F(ProcessRunner, ExitCodesAndCrashesAreToldApart)
{
    const vl::ProcessResult exited =
        vl::GetDosOutput(helperRun({QStringLiteral("exit"), QStringLiteral("7")}));
    // An exit code other than zero still counts as a normal exit, just not a clean one.
    EXPECT_EQ(exited.end, vl::ProcessResult::End::Exited);
    EXPECT_EQ(exited.exitCode, 7);
    EXPECT_FALSE(exited.exitedCleanly());
    const vl::ProcessResult crashed = vl::RunHiddenWait(helperRun({QStringLiteral("crash")}));
    EXPECT_EQ(crashed.end, vl::ProcessResult::End::Crashed);
    // A crash counts as started, which sets it apart from a program that could not be run.
    EXPECT_TRUE(crashed.started());
}

TEST_F(ProcessRunner, WorkingFolders)
{
    QTemporaryDir dir;
    // Symbolic links are resolved because the child reports its real folder, while the temporary
    // path may lead through a link.
    const QString given = QDir(dir.path()).canonicalPath();
    const QString helperFolder = QDir(QStringLiteral(VL_STANDINS_DIR)).canonicalPath();
    const QString current = QDir::currentPath();

    // The capturing way: the program's own folder unless one is given.
    EXPECT_EQ(vl::GetDosOutput(helperRun({QStringLiteral("cwd")})).output, helperFolder + '\n');
    vl::ProcessRequest inGiven = helperRun({QStringLiteral("cwd")});
    inGiven.workingFolder = given;
    EXPECT_EQ(vl::GetDosOutput(inGiven).output, given + '\n');

    // The waiting ways: the client's current folder unless one is given.
    const QString record = dir.filePath(QStringLiteral("cwd.txt"));
    vl::RunHiddenWait(helperRun({QStringLiteral("write-cwd"), record}));
    EXPECT_EQ(readText(record), current);
    // Removed so that the next read can only find what the second run writes.
    QFile::remove(record);
    vl::ProcessRequest exec = helperRun({QStringLiteral("write-cwd"), record});
    exec.workingFolder = given;
    vl::ExecAndWait(exec, vl::ShowMode::OwnWindow);
    EXPECT_EQ(readText(record), given);
}

TEST_F(ProcessRunner, ChildSpeaksTheCLocale)
{
    // Set in the test's own process, because a child inherits these values unless the runner
    // changes them. The expected output shows LC_ALL replaced and LANGUAGE taken out altogether.
    qputenv("LANGUAGE", "de:fr");
    qputenv("LC_ALL", "de_DE.UTF-8");
    const vl::ProcessResult result =
        vl::GetDosOutput(helperRun({QStringLiteral("env"), QStringLiteral("LC_ALL"),
                                    QStringLiteral("env"), QStringLiteral("LANGUAGE")}));
    qunsetenv("LANGUAGE");
    qunsetenv("LC_ALL");
    EXPECT_EQ(result.output, QStringLiteral("LC_ALL=C\nLANGUAGE unset\n"));
}

TEST_F(ProcessRunner, ExecAndWaitBringsTheMainWindowBackBetweenItsPauses)
{
    // All three hooks write into this one list, so it shows their order relative to each other and
    // not only that each was called.
    std::vector<std::string> events;
    vl::setPauseFunction([&](int ms) { events.push_back("pause " + std::to_string(ms)); });
    vl::setBringToFrontHook([&] { events.push_back("front"); });
    // Nothing is really started, so the program named below need not exist. The made-up result is
    // a clean exit, which ExecAndWait has to pass on.
    vl::setProcessRunner([&](const vl::ProcessRequest& request) {
        events.push_back("run " + request.program.toStdString());
        EXPECT_EQ(request.output, vl::OutputMode::Discard);
        vl::ProcessResult result;
        result.end = vl::ProcessResult::End::Exited;
        result.exitCode = 0;
        return result;
    });
    vl::ProcessRequest request;
    request.program = QStringLiteral("pingrove");
    EXPECT_TRUE(vl::ExecAndWait(request, vl::ShowMode::OwnWindow).exitedCleanly());
    EXPECT_EQ(events,
              (std::vector<std::string>{"run pingrove", "pause 1000", "front", "pause 500"}));
}

TEST_F(ProcessRunner, ConsoleWindowShowsOutputWhileTheChildRuns)
{
    vl::installConsoleWindows();
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    QString seenWhileRunning;
    // The child prints, then waits for the file that is made only once its text is on screen.
    QTimer poll;
    // Fires only if ExecAndWait handles events while the child runs. A runner that blocked would
    // never show the text, and the child would go on waiting for its file.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* console = qobject_cast<vl::ConsoleWindow*>(w);
            if (console && console->isVisible() &&
                console->text().contains(QLatin1String("ready"))) {
                // Text and title are taken before the file is made, since the file lets the child
                // go on to print "done".
                seenWhileRunning = console->text() + QLatin1Char('|') + console->windowTitle();
                // Opening for writing creates the empty file, and that is all the child waits for.
                QFile f(go);
                (void)f.open(QIODevice::WriteOnly);
                // Another tick could overwrite the saved text with a later state of the window.
                poll.stop();
            }
        }
    });
    poll.start(5);
    const vl::ProcessResult result = vl::ExecAndWait(
        helperRun({QStringLiteral("print"), QStringLiteral("ready\n"), QStringLiteral("wait-file"),
                   go, QStringLiteral("print"), QStringLiteral("done\n")}),
        vl::ShowMode::Console);
    EXPECT_TRUE(result.exitedCleanly());
    EXPECT_EQ(seenWhileRunning, QStringLiteral("ready\n|runner_helper"));
    // A hidden window may still be in the list, so visibility is what counts.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<vl::ConsoleWindow*>(w) && w->isVisible());
}

// A shell child that writes its process id into a file and then waits for minutes.
struct HangingChild
{
    QTemporaryDir dir;
    // Initialised from dir, which must therefore be declared before it.
    QString pidFile = dir.filePath(QStringLiteral("child.pid"));

    // The shell writes its own id and then turns into sleep through exec, so the id in the file
    // stays that of the waiting process. Text in before runs first; a signal ignored there, as
    // with trap '' TERM, stays ignored after the exec.
    vl::ProcessRequest request(const QString& before = {}) const
    {
        vl::ProcessRequest r;
        r.program = QStringLiteral("/bin/sh");
        r.arguments = {QStringLiteral("-c"), before + QStringLiteral("echo $$ > ") + pidFile +
                                                 QStringLiteral("; exec sleep 300")};
        return r;
    }
    // The child's id once it has written it, 0 after timeoutMs.
    qint64 pid(int timeoutMs = 10000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        do {
            const QByteArray text = readText(pidFile).toLatin1().trimmed();
            // The shell creates the file before it writes the id, so an empty file means try
            // again.
            if (!text.isEmpty())
                return text.toLongLong();
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return 0;
    }
    // True once the process is gone, false after timeoutMs.
    static bool gone(qint64 pid, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (vl::test::processAlive(pid)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }
};

// SIGTERM reaches the program while the runner waits for a child, as in the program: the signal
// handler's request to end, and its close request on the event loop.
class EndDuringRun : public ProcessRunner
{
protected:
    void TearDown() override
    {
        // A request left standing would make the runner stop long-running children of later tests.
        vl::clearTerminationRequest();
        ProcessRunner::TearDown();
    }
    // Runs the request and sends SIGTERM once the child has written its id. A runner that does
    // not give up the child within 30 s has it killed here, so the test fails instead of hanging.
    vl::ProcessResult runAndSignal(const HangingChild& child,
                                   vl::ProcessResult (*run)(vl::ProcessRequest),
                                   const QString& before = {})
    {
        // Must be in place before the child starts, because by default SIGTERM would end the test
        // program itself.
        vl::CloseSignals signals([this] { ++closeRequests; }, {});
        EXPECT_TRUE(signals.isActive());
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Missing or empty text converts to 0, which keeps the timer polling.
            pid = readText(child.pidFile).trimmed().toLongLong();
            if (pid > 0) {
                // Stopped first so that the signal is sent only once for each run.
                poll.stop();
                ::raise(SIGTERM);
            }
        });
        poll.start(10);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the child was still waited for 30 s after SIGTERM";
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        });
        watchdog.start(30000);
        // Blocks until the child has ended or been given up. The signal handling and both timers
        // are locals, so they stay active for just that time.
        return run(child.request(before));
    }
    qint64 pid = 0;
    int closeRequests = 0;
};

TEST_F(EndDuringRun, SigtermStopsTheWaitedForChildEvenOneThatIgnoresIt)
{
    struct Case
    {
        const char* name;
        vl::ProcessResult (*run)(vl::ProcessRequest);
        QString before;
    };
    // The third child ignores SIGTERM, so it ends only if the runner goes on to a signal that
    // cannot be ignored.
    const Case cases[] = {
        {"waited for hidden", vl::RunHiddenWait, {}},
        {"output captured", vl::GetDosOutput, {}},
        {"ignores SIGTERM: killed after the grace", vl::RunHiddenWait,
         QStringLiteral("trap '' TERM; ")},
    };
    for (const Case& c : cases) {
        // A new child has a new folder, so the id left by the previous case cannot be read by
        // mistake.
        HangingChild child;
        closeRequests = 0;
        const vl::ProcessResult result = runAndSignal(child, c.run, c.before);
        // The child may well die from a signal, yet the result must say Stopped and not Crashed.
        EXPECT_EQ(result.end, vl::ProcessResult::End::Stopped) << c.name;
        EXPECT_FALSE(result.exitedCleanly()) << c.name;
        EXPECT_GT(pid, 0) << c.name;
        EXPECT_TRUE(HangingChild::gone(pid)) << c.name;
        EXPECT_EQ(closeRequests, 1) << c.name << ": the close handling is asked for as well";
        // Otherwise the next case would begin with the request to end already made.
        vl::clearTerminationRequest();
    }
}

TEST_F(EndDuringRun, AChildStartedWhileEndingMayFinishButNotHangTheEnd)
{
    // Makes the request directly, without a signal, so it already stands when both children below
    // are started.
    vl::requestTermination();
    // The close handling's own runs (the agent's end) complete.
    EXPECT_TRUE(vl::RunHiddenWait(helperRun({QStringLiteral("exit"), QStringLiteral("0")}))
                    .exitedCleanly());
    HangingChild child;
    QElapsedTimer timer;
    timer.start();
    const vl::ProcessResult result = vl::RunHiddenWait(child.request());
    EXPECT_EQ(result.end, vl::ProcessResult::End::Stopped);
    EXPECT_TRUE(HangingChild::gone(child.pid()));
    // The child would sleep for 300 seconds, so a result within 60 cannot come from it finishing
    // by itself.
    EXPECT_LT(timer.elapsed(), 60000);
}

// The runner's children go with the program, however it ends: here it is killed outright.
TEST(ChildrenDieWithTheProgram, AWaitedForChildIsKilledWithTheProcessThatWaits)
{
    HangingChild child;
    const vl::ProcessRequest request = child.request();
    QProcess host;
    // Passes the same shell command to the helper program, which waits for it through
    // RunHiddenWait. The hanging child is thus started by that program and not by this test.
    host.start(QStringLiteral(VL_CHILD_HOST),
               QStringList{QStringLiteral("run"), request.program} + request.arguments);
    ASSERT_TRUE(host.waitForStarted());
    const qint64 pid = child.pid();
    ASSERT_GT(pid, 0);
    // Checked before the kill, since finding the child gone afterwards would otherwise prove
    // nothing.
    EXPECT_TRUE(vl::test::processAlive(pid));
    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    host.waitForFinished();
    const bool gone = HangingChild::gone(pid);
    EXPECT_TRUE(gone) << "the child outlived the program";
    // Cleans up after a failure, as the child would sleep on for minutes.
    if (!gone)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(WriteBatFile, WritesTheTextAndOneCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dec.bat"));
    // Both texts go to the same path, so the second write must replace the first. A text that
    // already ends in a line break still gets another: "x\r\n" becomes "x\r\n\r\n".
    for (const auto& [text, expected] :
         {std::pair{QStringLiteral("gpg --list-keys"), QByteArray("gpg --list-keys\r\n")},
          std::pair{QStringLiteral("x\r\n"), QByteArray("x\r\n\r\n")}}) {
        ASSERT_TRUE(vl::WriteBatFile(path, text));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), expected);
    }
    QString error;
    // The parent folders do not exist, so the write must return false and fill in the error text.
    EXPECT_FALSE(vl::WriteBatFile(dir.filePath(QStringLiteral("no/such/dec.bat")), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
