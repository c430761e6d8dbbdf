// Starts a child the way the client does and then waits, so that a test can end this process
// and see whether the child goes with it:
//   child_host run PROGRAM [ARGUMENT...]        the runner's wait (RunHiddenWait)
//   child_host tunnel PROGRAM CONFIG FOLDER     Stunnel's start; prints "tunnel PID", then waits
#include "news/stunnel_tunnel.h"
#include "process/process_runner.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("run")) {
        vl::ProcessRequest request;
        request.program = arguments[1];
        request.arguments = arguments.mid(2);
        vl::RunHiddenWait(request);
        return 0;
    }
    if (arguments.size() == 4 && arguments[0] == QLatin1String("tunnel")) {
        std::unique_ptr<QProcess> tunnel;
        if (vl::startStunnel(tunnel, arguments[1], arguments[2], arguments[3], 500, {}) !=
            vl::StunnelStart::Running)
            return 1;
        std::printf("tunnel %lld\n", static_cast<long long>(tunnel->processId()));
        std::fflush(stdout);
        return app.exec();
    }
    std::fprintf(stderr, "usage: child_host run PROGRAM [ARGUMENT...] | tunnel PROGRAM CONFIG "
                         "FOLDER\n");
    return 2;
}
