#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vl {

// How a child's standard output and standard error are handled.
enum class OutputMode
{
    Discard, // both go to the null device
    Capture, // both through one pipe, in the order they arrive
};

// One child process: a program and its argument list, never a command line for a shell.
struct ProcessRequest
{
    QString program;
    QStringList arguments;
    // Empty: the child starts in the client's current folder (P).
    QString workingFolder;
    // Written whole, exactly as given (the caller adds its line end), to the child's standard
    // input, which is then closed; without it standard input is the null device, never the
    // terminal. At most the largest pipe the system grants (1 MiB by default).
    std::optional<QByteArray> input;
    // The input holds a passphrase: every copy the runner holds is wiped after the run.
    bool inputIsSecret = false;
    OutputMode output = OutputMode::Discard;
    // Called with captured output as it arrives (Capture only).
    std::function<void(const QByteArray& chunk)> onOutput;
    // When set, the child gets a pipe for status lines: this option and the pipe's descriptor
    // number are put before the other arguments, and what arrives is the result's statusOutput.
    QString statusFdOption;
};

struct ProcessResult
{
    enum class End
    {
        Exited,
        Crashed,
        FailedToStart,
        Stopped, // ended by the runner because the program is asked to end
    };
    End end = End::FailedToStart;
    int exitCode = -1;
    // Captured output, one Latin-1 character per byte, every byte kept.
    QString output;
    QByteArray statusOutput;
    // "Could not execute command line!" when the child could not be started; else empty.
    QString errorText;

    bool started() const { return end != End::FailedToStart; }
    bool exitedCleanly() const { return end == End::Exited && exitCode == 0; }
};

// The text every way of running reports for a child that cannot be started.
QString couldNotExecuteText();

// Runs one child to its end, without a time limit, processing window messages while it waits.
// A request to end (termination.h) stops the child: SIGTERM, then SIGKILL after a short grace.
// Every child is killed when the program ends, however it ends. This is the one place children
// are started; tests install a fake with setProcessRunner.
using ProcessRunFunction = std::function<ProcessResult(const ProcessRequest&)>;
ProcessResult runProcess(const ProcessRequest& request);
// Installs a replacement and returns the one it replaces; an empty function restores the default.
ProcessRunFunction setProcessRunner(ProcessRunFunction replacement);

// Shows a child's output while it runs; the window closes when the object is destroyed.
class ConsoleOutput
{
public:
    virtual ~ConsoleOutput() = default;
    virtual void append(const QString& text) = 0;
};
using ConsoleFactory = std::function<std::unique_ptr<ConsoleOutput>(const QString& title)>;
// The windowed program installs a factory of console windows; without one, output of a run
// shown in a console goes nowhere.
ConsoleFactory setConsoleFactory(ConsoleFactory factory);

// Brings the main window back to the front, repaints it and gives it the keyboard focus.
using BringToFrontHook = std::function<void()>;
BringToFrontHook setBringToFrontHook(BringToFrontHook hook);

// How a run waited for by ExecAndWait is shown. Show code 0 is Hidden; 5 is Console for a
// console program (key generation, encryption, key imports) and OwnWindow for a windowed one
// (the statistics fetcher), which shows its own window.
enum class ShowMode
{
    Hidden,
    Console,
    OwnWindow,
};

// Runs hidden with standard output and standard error captured through one pipe. Working
// folder: the request's, or else the program's own folder. A child that cannot start gives
// errorText couldNotExecuteText().
ProcessResult GetDosOutput(ProcessRequest request);

// Runs hidden in the request's working folder (normally empty: the client's current folder),
// output discarded, and waits for the end.
ProcessResult RunHiddenWait(ProcessRequest request);

// Runs as the show mode says, waits for the end, then pauses 1000 ms, brings the main window
// back, processes window messages and pauses 500 ms.
ProcessResult ExecAndWait(ProcessRequest request, ShowMode show);

// Writes the file (the text and CR LF) through saveFile. No run goes through such a
// file on this platform: every run is a ProcessRequest. False with *error set on failure.
bool WriteBatFile(const QString& fileName, const QString& text, QString* error = nullptr);

} // namespace vl
