#pragma once

#include "process_probes.h"

#include <QProcess>
#include <QString>
#include <memory>

namespace vl::test {

// A free TCP port on 127.0.0.1 (bound once and released, so a later bind normally gets it).
int freeLoopbackPort();

// True when a socket listens on 127.0.0.1:port; found without connecting to it.
bool isListening(int port);
// Waits until a socket listens on 127.0.0.1:port; false after timeoutMs.
bool waitForListener(int port, int timeoutMs = 20000);

// A throwaway certificate authority and a server certificate for "localhost" and 127.0.0.1,
// made with openssl into folder.
struct TestCertificates
{
    QString caFile;
    QString certFile;
    QString keyFile;
};
bool makeTestCertificates(const QString& folder, TestCertificates& out, QString* error = nullptr);

// The text of a client tunnel configuration as the program folder ships it: foreground, output
// to the null device, the server certificate checked against caFile for "localhost".
QByteArray stunnelClientConfig(int acceptPort, int serverPort, const QString& caFile);

// The Stunnel program of Debian's stunnel4 package, or empty when it is not installed.
QString stunnelProgram();

// A Stunnel TLS server on 127.0.0.1 in front of a plain TCP server on backendPort. Ended with
// SIGTERM, then SIGKILL, when it goes out of scope.
class StunnelServer
{
public:
    StunnelServer() = default;
    StunnelServer(const StunnelServer&) = delete;
    StunnelServer& operator=(const StunnelServer&) = delete;
    ~StunnelServer();

    // Writes its configuration into folder, starts it and waits until it listens.
    bool start(const QString& folder, const TestCertificates& certs, int backendPort,
               QString* error = nullptr);
    int port() const { return port_; }
    void stop();

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace vl::test
