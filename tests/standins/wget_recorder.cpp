// Stands in for Wget where a test needs to see the command line: appends one record per run to
// the file named by WGET_RECORDER_LOG (each argument on a line of its own, then a line "--end"),
// and exits with status 8 when its last argument ends in the text of WGET_RECORDER_FAIL. With
// WGET_RECORDER_OUTPUTS set it appends to that file where its standard output and error lead
// (one line per run, the two link targets separated by a blank).
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string linkTarget(const char* path)
{
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("(none)");
}

} // namespace

int main(int argc, char* argv[])
{
    const char* log = std::getenv("WGET_RECORDER_LOG");
    if (log) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        out << "--end\n";
    }
    if (const char* outputs = std::getenv("WGET_RECORDER_OUTPUTS")) {
        std::ofstream out(outputs, std::ios::app | std::ios::binary);
        out << linkTarget("/proc/self/fd/1") << ' ' << linkTarget("/proc/self/fd/2") << '\n';
    }
    const char* fail = std::getenv("WGET_RECORDER_FAIL");
    if (fail && *fail && argc > 1) {
        const std::string last = argv[argc - 1];
        const std::string suffix = fail;
        if (last.size() >= suffix.size() &&
            last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0)
            return 8;
    }
    return 0;
}
