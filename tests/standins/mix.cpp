// Stand-in for Mixmaster's "mix FILE --send --mail", run in the Mixmaster folder: reads mix.cfg
// there for its SENDMAIL line and FILE for the message, hands the message to that mail sender on
// its standard input and prints what the client reads back. VL_MIX_MODE picks the outcome:
//   send (default)  as above; a failing mail sender makes mix fail too
//   error           prints an error report and exits 1
//   error-exit0     prints "ERROR: ..." and exits 0 (only the phrase tells)
//   exception       prints an exception report and exits 0
//   nopath          prints "The system cannot find the path specified." and exits 0
//   exit            prints nothing the client recognises and exits 3
//   crash           is killed by a signal
//   hold            writes its process id to the file VL_HELD_MARK names, then waits until it is
//                   killed (a run held at the send)
// With VL_STANDIN_RECORD set it appends what it was given to that file.
#include "standin_common.h"

#include <csignal>
#include <sys/wait.h>

namespace {

using standin::put;

std::string header(const std::string& message, const std::string& name)
{
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        line = standin::trim(line);
        if (line.empty())
            break;
        if (line.compare(0, name.size(), name) == 0)
            return standin::trim(line.substr(name.size()));
    }
    return "";
}

std::string sendmailFrom(const std::string& cfg)
{
    std::istringstream lines(cfg);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= 9 && (line.compare(0, 9, "SENDMAIL ") == 0))
            return standin::trim(line.substr(9));
    }
    return "";
}

int runSender(const std::string& program, const std::string& message)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(program.c_str(), program.c_str(), "-t", static_cast<char*>(nullptr));
        put(2, "mix: cannot start mail sender " + program + "\n");
        ::_exit(127);
    }
    ::close(fds[0]);
    put(fds[1], message);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string file = argc > 1 ? argv[1] : "";
    std::string message;
    const bool haveMessage = standin::readFile(file, message);
    standin::record("mix", argc, argv, message);

    const std::string mode = standin::env("VL_MIX_MODE");
    if (mode == "error") {
        put(2, "Error: Remailer chain contains an unknown remailer.\n");
        return 1;
    }
    if (mode == "error-exit0") {
        put(1, "ERROR: chain rejected\n");
        return 0;
    }
    if (mode == "exception") {
        put(1, "Exception in module mix at 0040A1B2.\n");
        return 0;
    }
    if (mode == "nopath") {
        put(2, "The system cannot find the path specified.\n");
        return 0;
    }
    if (mode == "exit") {
        put(2, "mix: giving up\n");
        return 3;
    }
    if (mode == "crash")
        ::raise(SIGKILL);
    if (mode == "hold") {
        standin::appendFile(standin::env("VL_HELD_MARK"), std::to_string(::getpid()) + "\n");
        for (;;)
            ::pause();
    }

    if (argc != 4 || std::string(argv[2]) != "--send" || std::string(argv[3]) != "--mail") {
        put(2, "Error: usage: mix FILE --send --mail\n");
        return 1;
    }
    if (!haveMessage) {
        put(2, "Error: cannot read " + file + "\n");
        return 1;
    }
    std::string cfg;
    const std::string sender = standin::readFile("mix.cfg", cfg) ? sendmailFrom(cfg) : "";
    if (sender.empty()) {
        put(2, "Error: no SENDMAIL in mix.cfg\n");
        return 1;
    }
    const std::string chain = header(message, "Chain:");
    if (header(message, "To:").empty() || chain.empty()) {
        put(2, "Error: no destination or chain\n");
        return 1;
    }
    put(1, "Chain: " + chain + "\n");
    if (runSender(sender, message) != 0)
        return 1;
    put(1, "Message sent.\n");
    return 0;
}
