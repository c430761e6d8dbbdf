// Stand-in for Mixmaster's mail sender: reads the mail on standard input and sendmail.ini beside
// itself (the folder of the path it was started by), and appends its session to the debug log
// there, each line an 18-character time stamp, a tag ("** ", ">> ", "<< ") and the text.
// VL_SENDMAIL_MODE picks the outcome:
//   ok (default)    a complete session
//   hostnotfound    "Host not found", exit 1
//   refused         a socket error, exit 1
// With VL_STANDIN_RECORD set it appends what it was given to that file.
#include "standin_common.h"

#include <ctime>

namespace {

using standin::put;

std::string stamp()
{
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%y/%m/%d %H:%M:%S", std::localtime(&now));
    return std::string(text) + " "; // 18 characters, then a 3-character tag
}

std::string iniValue(const std::string& ini, const std::string& key)
{
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);) {
        line = standin::trim(line);
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return standin::trim(line.substr(key.size() + 1));
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mail = standin::readAll(0);
    standin::record("sendmail", argc, argv, mail);

    std::string self = argv[0];
    const std::string folder =
        self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'));
    std::string ini;
    standin::readFile(folder + "/sendmail.ini", ini);
    std::string logName = iniValue(ini, "debug_logfile");
    if (logName.empty())
        logName = "debug.log";
    const std::string log = folder + "/" + logName;
    const std::string server = iniValue(ini, "smtp_server") + ":" + iniValue(ini, "smtp_port");

    const std::string mode = standin::env("VL_SENDMAIL_MODE");
    std::string session = stamp() + "** Connecting to " + server + "\n";
    if (mode == "hostnotfound") {
        standin::appendFile(log, session + stamp() + "** Host not found\n");
        put(2, "Host not found\n");
        return 1;
    }
    if (mode == "refused") {
        standin::appendFile(log, session + stamp() + "** Connection refused\n");
        put(2, "Socket Error # 10061 Connection refused.\n");
        return 1;
    }
    session += stamp() + "** Connected.\n";
    session += stamp() + ">> MAIL FROM:<nobody>\n";
    session += stamp() + "<< 250 2.1.0 Ok<EOL>\n";
    session += stamp() + "** Disconnecting\n";
    session += stamp() + "** Disconnected.\n";
    standin::appendFile(log, session);
    put(1, "Mail delivered to " + server + "\n");
    return 0;
}
