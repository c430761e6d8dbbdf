/*
 * Runs child programs to their end while the windows keep painting, and returns end state,
 * captured output and status lines in one ProcessResult. GetDosOutput, RunHiddenWait and
 * ExecAndWait each take their own copy of a request, settle how its output is handled and go
 * through runAndWipe to runProcess, which calls the installed runner. The default runner fills the
 * input pipe, starts the child, then alternates between waiting, collecting and checking for a
 * request to end. The runner, the console factory and the front hook are state shared by the whole
 * process.
 */
#include "process/process_runner.h"

#include "child_process.h"
#include "pause.h"
#include "save_file.h"
#include "secure_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace vl {
namespace {

// Both ends of a pipe made close-on-exec; whatever is still open is closed on destruction.
struct Pipe
{
    // -1 marks an end that is not open. 0 is a valid descriptor, so the checks below use >= 0.
    int readEnd = -1;
    int writeEnd = -1;

    Pipe() = default;
    // Not copyable: two owners would close the same number twice, and by then it could belong to
    // another open file.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }

    bool open()
    {
        int fds[2];
        // O_CLOEXEC is set as the pipe is made, so no child started meanwhile inherits an end. A
        // stray copy of a write end would keep the reader from ever seeing end of input.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd = fds[0];
        writeEnd = fds[1];
        return true;
    }
    void closeRead()
    {
        if (readEnd >= 0)
            ::close(readEnd);
        readEnd = -1;
    }
    void closeWrite()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        writeEnd = -1;
    }
};

// The input goes into the pipe before the child starts and the write end is closed, so the child
// reads the text and then end of input. Writing it ourselves keeps a passphrase out of
// QProcess's internal buffers, which nobody wipes. Inputs are short (a passphrase, a parameter
// text); the pipe is enlarged when one does not fit.
bool fillInputPipe(Pipe& pipe, const QByteArray& input)
{
    if (!pipe.open())
        return false;
    const int capacity = ::fcntl(pipe.writeEnd, F_GETPIPE_SZ);
    if (capacity < input.size() && ::fcntl(pipe.writeEnd, F_SETPIPE_SZ, input.size()) < 0)
        return false;
    ::fcntl(pipe.writeEnd, F_SETFL, O_NONBLOCK);
    // Nobody reads the pipe yet, so a blocking write to a full pipe would hang forever;
    // non-blocking, it fails and the run is reported as not started. Empty input skips the loop,
    // and the child sees end of input at once.
    qsizetype written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(pipe.writeEnd, input.constData() + written,
                                  static_cast<size_t>(input.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    pipe.closeWrite();
    return true;
}

// Appends what can be read now. It stops at end of input, on an error, or when a non-blocking pipe
// is empty for the moment, so it can be called again and again during a run. A descriptor of -1
// means no status pipe was asked for.
void drain(int fd, QByteArray& into)
{
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        into.append(buffer, n);
    }
}

// The exit code keeps its default of -1. Also used when a pipe cannot be set up, before any child
// exists.
ProcessResult failedToStart()
{
    ProcessResult result;
    result.end = ProcessResult::End::FailedToStart;
    result.errorText = couldNotExecuteText();
    return result;
}

// The default runner. Pipes are made before the start because the child inherits them, and the
// status descriptor's number must already stand in its arguments.
ProcessResult runWithQProcess(const ProcessRequest& request)
{
    Pipe input;
    if (request.input && !fillInputPipe(input, *request.input))
        return failedToStart();

    Pipe status;
    QStringList arguments;
    if (!request.statusFdOption.isEmpty()) {
        if (!status.open())
            return failedToStart();
        ::fcntl(status.readEnd, F_SETFL, O_NONBLOCK);
        // With write end 9, the child's arguments begin with the option and "9"; the request's own
        // follow.
        arguments << request.statusFdOption << QString::number(status.writeEnd);
    }
    arguments += request.arguments;

    QProcess process;
    process.setProgram(request.program);
    process.setArguments(arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    process.setProcessEnvironment(childEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    if (request.output == OutputMode::Capture) {
        process.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    // Runs in the child between fork and exec: only async-signal-safe calls.
    const int inputFd = input.readEnd;
    const int statusFd = status.writeEnd;
    // Read before the fork: in the child, getpid would give the child's own number.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([inputFd, statusFd, parent] {
        dieWithParent(parent);
        // dup2 leaves the copy on standard input without close-on-exec, so it survives exec while
        // the original closes. The status end keeps its number, so its flag has to be cleared
        // instead.
        if (inputFd >= 0)
            ::dup2(inputFd, STDIN_FILENO);
        if (statusFd >= 0)
            ::fcntl(statusFd, F_SETFD, 0);
    });

    process.start(QIODevice::ReadOnly);
    const bool started = process.waitForStarted(-1);
    // The child has its own copies now. While this process held the status write end, the pipe
    // could never reach end of input.
    input.closeRead();
    status.closeWrite();
    if (!started)
        return failedToStart();

    QByteArray output;
    QByteArray statusOutput;
    // Runs in every round of the loop, not just at the end: a child that fills the status pipe
    // would block on its next write and never finish.
    const auto collect = [&] {
        if (request.output == OutputMode::Capture) {
            const QByteArray chunk = process.readAllStandardOutput();
            if (!chunk.isEmpty()) {
                if (request.onOutput)
                    request.onOutput(chunk);
                output += chunk;
            }
        }
        drain(status.readEnd, statusOutput);
    };
    // No time limit but the request to end; the windows stay painted while the child runs, and
    // the user's input waits for the operation that started it.
    StopOnTermination stop(process);
    while (process.state() != QProcess::NotRunning) {
        // Returns as soon as the child ends, or after 20 ms, so painting and the check for a
        // request to end are never held up for long.
        process.waitForFinished(20);
        collect();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        stop.poll();
    }
    // The child may end while events are processed, after that round's collect; this picks up the
    // rest.
    collect();

    ProcessResult result;
    // Asked first, because a child killed by a signal also reports CrashExit and would otherwise
    // count as crashed.
    if (stop.stopped())
        result.end = ProcessResult::End::Stopped;
    else
        result.end = process.exitStatus() == QProcess::CrashExit ? ProcessResult::End::Crashed
                                                                 : ProcessResult::End::Exited;
    result.exitCode = process.exitCode();
    result.output = QString::fromLatin1(output);
    result.statusOutput = statusOutput;
    return result;
}

ProcessRunFunction& currentRunner()
{
    static ProcessRunFunction runner = runWithQProcess;
    return runner;
}

ConsoleFactory& consoleFactory()
{
    static ConsoleFactory factory;
    return factory;
}

BringToFrontHook& bringToFrontHook()
{
    static BringToFrontHook hook;
    return hook;
}

ProcessResult runAndWipe(ProcessRequest& request)
{
    ProcessResult result = runProcess(request);
    if (request.inputIsSecret && request.input)
        wipe(*request.input);
    return result;
}

} // namespace

QString couldNotExecuteText()
{
    return QStringLiteral("Could not execute command line!");
}

ProcessResult runProcess(const ProcessRequest& request)
{
    return currentRunner()(request);
}

ProcessRunFunction setProcessRunner(ProcessRunFunction replacement)
{
    // Copied before the replacement goes in, so a caller can hand it back later. An empty function
    // becomes the default runner, since calling an empty std::function throws.
    ProcessRunFunction previous = currentRunner();
    currentRunner() = replacement ? std::move(replacement) : ProcessRunFunction(runWithQProcess);
    return previous;
}

ConsoleFactory setConsoleFactory(ConsoleFactory factory)
{
    return std::exchange(consoleFactory(), std::move(factory));
}

BringToFrontHook setBringToFrontHook(BringToFrontHook hook)
{
    return std::exchange(bringToFrontHook(), std::move(hook));
}

ProcessResult GetDosOutput(ProcessRequest request)
{
    // Lets the screen show what the caller has just set, such as a status text.
    QCoreApplication::processEvents();
    request.output = OutputMode::Capture;
    // A program "/opt/tools/gpg" runs in "/opt/tools"; a bare name gives the client's current
    // folder.
    if (request.workingFolder.isEmpty())
        request.workingFolder = QFileInfo(request.program).absolutePath();
    return runAndWipe(request);
}

ProcessResult RunHiddenWait(ProcessRequest request)
{
    request.output = OutputMode::Discard;
    request.onOutput = nullptr;
    return runAndWipe(request);
}

ProcessResult ExecAndWait(ProcessRequest request, ShowMode show)
{
    std::unique_ptr<ConsoleOutput> console;
    if (show == ShowMode::Console) {
        request.output = OutputMode::Capture;
        if (consoleFactory())
            console = consoleFactory()(QFileInfo(request.program).fileName());
        if (console) {
            // The caller's own callback is moved into next and still gets each chunk, after the
            // console. The lambda holds a plain pointer, and console keeps the ownership.
            request.onOutput = [console = console.get(),
                                next = std::move(request.onOutput)](const QByteArray& chunk) {
                console->append(QString::fromLatin1(chunk));
                if (next)
                    next(chunk);
            };
        }
    } else {
        request.output = OutputMode::Discard;
        request.onOutput = nullptr;
    }
    ProcessResult result = runAndWipe(request);
    // The callback goes before the console it points to.
    request.onOutput = nullptr;
    console.reset();

    pause(1000);
    if (bringToFrontHook())
        bringToFrontHook()();
    QCoreApplication::processEvents();
    pause(500);
    return result;
}

bool WriteBatFile(const QString& fileName, const QString& text, QString* error)
{
    const SaveResult saved = saveFile(fileName, text.toLocal8Bit() + "\r\n");
    if (!saved && error)
        *error = saved.error;
    return saved.ok;
}

} // namespace vl
