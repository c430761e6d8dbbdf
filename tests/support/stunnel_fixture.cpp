#include "stunnel_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::test {

namespace {

// Takes the port in host byte order. Port 0 makes a later bind let the kernel choose a free one.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool runOpenssl(const QString& folder, const QStringList& arguments, QString* error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // openssl reports its errors on stderr, so the channels are merged for readAll to pick them up
    // in the error text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The exit status is checked before the code because the code means nothing after a crash. A
    // run longer than 30 seconds counts as a failure too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) +
                     QStringLiteral(": ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

// Replaces an existing file. A write that takes fewer bytes than given counts as a failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Binds to port 0 and asks getsockname which port the kernel gave. Returns 0 when any step fails.
// The socket is closed before returning, so the port is not reserved for the caller.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool isListening(int port)
{
    // Read from the kernel's socket table rather than probed with a connection, which a tunnel
    // would carry on to the server behind it.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // simplified() strips the padding, so the fields are row number, local address, remote
        // address and state. State 0A is LISTEN; a connected socket on the same port has another
        // state and is passed over.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

bool waitForListener(int port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The table is read before the deadline is looked at, so even a timeout of 0 gets one check.
    do {
        if (isListening(port))
            return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

bool makeTestCertificates(const QString& folder, TestCertificates& out, QString* error)
{
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // -nodes leaves the private keys unencrypted, so neither openssl nor the tunnel stops to ask
    // for a passphrase.
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The names and the server usage go in through this file when the CA signs; the request itself
    // carries only the subject.
    if (!writeFile(dir + QStringLiteral("server.ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                                       "basicConstraints=CA:FALSE\n"
                                                       "extendedKeyUsage=serverAuth\n"))
        return false;
    // The order matters: the self-signed CA and the server's request must exist before the last
    // command signs one with the other. The bare file names resolve because runOpenssl works
    // inside the folder.
    if (!runOpenssl(dir,
                    QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                    QStringLiteral("-out"), QStringLiteral("ca.crt"),
                                    QStringLiteral("-days"), QStringLiteral("2"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=Test CA")},
                    error) ||
        !runOpenssl(dir,
                    QStringList{QStringLiteral("req")} + ecKey +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                    QStringLiteral("-out"), QStringLiteral("server.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                    error) ||
        !runOpenssl(dir,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                     QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                    error))
        return false;
    // Set only after all three commands succeed, so a failed call leaves the caller's paths as
    // they were.
    out = {dir + QStringLiteral("ca.crt"), dir + QStringLiteral("server.crt"),
           dir + QStringLiteral("server.key")};
    return true;
}

// checkHost matches the "localhost" name that makeTestCertificates puts into the server
// certificate. The CA path is filled in last, so a percent sign in it cannot be taken for a later
// placeholder.
QByteArray stunnelClientConfig(int acceptPort, int serverPort, const QString& caFile)
{
    return QStringLiteral("foreground = yes\n"
                          "output = /dev/null\n"
                          "pid =\n"
                          "\n"
                          "[nntps]\n"
                          "client = yes\n"
                          "accept = 127.0.0.1:%1\n"
                          "connect = 127.0.0.1:%2\n"
                          "verifyChain = yes\n"
                          "CAfile = %3\n"
                          "checkHost = localhost\n")
        .arg(acceptPort)
        .arg(serverPort)
        .arg(caFile)
        .toLocal8Bit();
}

QString stunnelProgram()
{
    // Given explicit folders, findExecutable looks in these alone and not in PATH.
    return QStandardPaths::findExecutable(
        QStringLiteral("stunnel4"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/bin")});
}

// Goes through stop() so that the child gets SIGTERM and time to exit; destroying a running
// QProcess would kill it at once.
StunnelServer::~StunnelServer()
{
    stop();
}

bool StunnelServer::start(const QString& folder, const TestCertificates& certs, int backendPort,
                          QString* error)
{
    // An earlier child is ended first, so one object can be started repeatedly, each time with a
    // newly chosen port.
    stop();
    const QString program = stunnelProgram();
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("stunnel4 is not installed");
        return false;
    }
    port_ = freeLoopbackPort();
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString config = dir + QStringLiteral("server.cfg");
    // Foreground mode keeps stunnel as the direct child, which is what lets stop() signal it and
    // wait for it.
    if (!writeFile(config, QStringLiteral("foreground = yes\n"
                                          "output = %1server.log\n"
                                          "pid =\n"
                                          "\n"
                                          "[nntp]\n"
                                          "accept = 127.0.0.1:%2\n"
                                          "connect = 127.0.0.1:%3\n"
                                          "cert = %4\n"
                                          "key = %5\n")
                               .arg(dir)
                               .arg(port_)
                               .arg(backendPort)
                               .arg(certs.certFile, certs.keyFile)
                               .toLocal8Bit()))
        return false;
    process_ = std::make_unique<QProcess>();
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    // Kept in a file so that the failure branch below can quote it.
    process_->setStandardErrorFile(dir + QStringLiteral("server.err"));
    process_->start(program, {config});
    // A started process is not yet an accepting one, so success also needs the listening socket.
    if (!process_->waitForStarted() || !waitForListener(port_)) {
        if (error) {
            QFile log(dir + QStringLiteral("server.err"));
            *error =
                QStringLiteral("stunnel server did not start: ") +
                (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
        }
        stop();
        return false;
    }
    return true;
}

// Does nothing without a process, so repeated calls are harmless. It may block for about four
// seconds, two after each signal. port_ keeps its last value.
void StunnelServer::stop()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
}

} // namespace vl::test
