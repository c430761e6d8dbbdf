// Runs the actions of its command line in order, for the process-runner tests:
//   print TEXT | eprint TEXT   TEXT to standard output or standard error
//   lines N                    N numbered lines "line 0000" ... on standard output
//   interleave N               "out i" and "err i" lines, alternating between the two streams
//   echo-stdin                 copies standard input to standard output, then "<EOF>"
//   stdin-kind                 "null", "tty", "pipe" or "file": what standard input is
//   cwd | write-cwd PATH       the working folder, on standard output or into PATH
//   env NAME                   "NAME=value" or "NAME unset"
//   zero                       "a", a zero byte, "b"
//   wait-file PATH             waits until PATH exists
//   exit N | crash             ends with code N, or killed by a signal
// With VL_HELPER_EXEC set it instead records its argument list and environment into
// VL_HELPER_RECORD and then becomes that program with the same arguments.
#include "standin_common.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

extern char** environ;

namespace {

using standin::put;

std::string stdinKind()
{
    if (::isatty(0))
        return "tty";
    struct stat st;
    if (::fstat(0, &st) != 0)
        return "closed";
    if (S_ISCHR(st.st_mode)) {
        struct stat null;
        if (::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev)
            return "null";
        return "char";
    }
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    return "file";
}

int wrap(int argc, char** argv, const std::string& program)
{
    std::string text = "argv:\n";
    for (int i = 1; i < argc; ++i)
        text += std::string(argv[i]) + "\n";
    text += "environment:\n";
    for (char** e = environ; *e; ++e)
        text += std::string(*e) + "\n";
    standin::appendFile(standin::env("VL_HELPER_RECORD"), text);
    argv[0] = const_cast<char*>(program.c_str());
    ::execv(program.c_str(), argv);
    put(2, "cannot run " + program + "\n");
    return 127;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string exec = standin::env("VL_HELPER_EXEC");
    if (!exec.empty())
        return wrap(argc, argv, exec);

    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        const std::string arg = i + 1 < argc ? argv[i + 1] : "";
        if (action == "print") {
            put(1, arg), ++i;
        } else if (action == "eprint") {
            put(2, arg), ++i;
        } else if (action == "lines") {
            for (int n = 0; n < std::atoi(arg.c_str()); ++n) {
                char line[32];
                std::snprintf(line, sizeof line, "line %04d\n", n);
                put(1, line);
            }
            ++i;
        } else if (action == "interleave") {
            for (int n = 0; n < std::atoi(arg.c_str()); ++n) {
                put(1, "out " + std::to_string(n) + "\n");
                put(2, "err " + std::to_string(n) + "\n");
            }
            ++i;
        } else if (action == "echo-stdin") {
            put(1, standin::readAll(0) + "<EOF>\n");
        } else if (action == "stdin-kind") {
            put(1, stdinKind() + "\n");
        } else if (action == "cwd") {
            put(1, standin::currentFolder() + "\n");
        } else if (action == "write-cwd") {
            standin::appendFile(arg, standin::currentFolder());
            ++i;
        } else if (action == "env") {
            const char* value = std::getenv(arg.c_str());
            put(1, value ? arg + "=" + value + "\n" : arg + " unset\n");
            ++i;
        } else if (action == "zero") {
            put(1, std::string("a\0b", 3));
        } else if (action == "wait-file") {
            struct stat st;
            while (::stat(arg.c_str(), &st) != 0)
                ::usleep(10000);
            ++i;
        } else if (action == "exit") {
            return std::atoi(arg.c_str());
        } else if (action == "crash") {
            ::raise(SIGKILL);
        } else {
            put(2, "unknown action " + action + "\n");
            return 125;
        }
    }
    return 0;
}
