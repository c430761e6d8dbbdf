// Stands in for Wget where a test needs to see the command line: appends one record per run to
// the file named by WGET_RECORDER_LOG (each argument on a line of its own, then a line "--end"),
// and exits with status 8 when its last argument ends in the text of WGET_RECORDER_FAIL.
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char* argv[])
{
    const char* log = std::getenv("WGET_RECORDER_LOG");
    if (log) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        out << "--end\n";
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
