#include "news/stunnel_tunnel.h"
#include "stunnel_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using vl::StunnelStart;

// A plain TCP server that greets one client with a line, as a news server does.
class GreetingServer
{
public:
    GreetingServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) == 1) {
                const int client = ::accept(fd_, nullptr, nullptr);
                const char greeting[] = "200 greetings through the tunnel\r\n";
                ::send(client, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~GreetingServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

QByteArray readLineFrom(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray line;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char c = 0;
        pollfd p{fd, POLLIN, 0};
        while (!line.endsWith('\n') && ::poll(&p, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 1)
            line.append(c);
    }
    ::close(fd);
    return line;
}

class Tunnel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = vl::test::stunnelProgram();
        if (program.isEmpty())
            GTEST_SKIP() << "stunnel4 is not installed";
        folder = dir.path() + QLatin1Char('/');
    }

    QString writeConfig(const QByteArray& text)
    {
        const QString path = folder + QStringLiteral("client.cfg");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QTemporaryDir dir;
    QString folder;
    QString program;
};

TEST_F(Tunnel, CarriesTheServersLinesOverVerifiedTlsAndEndsWhenStopped)
{
    vl::test::TestCertificates certs;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(folder, certs, &error)) << error.toStdString();
    GreetingServer backend;
    vl::test::StunnelServer server;
    ASSERT_TRUE(server.start(folder, certs, backend.port(), &error)) << error.toStdString();

    const int local = vl::test::freeLoopbackPort();
    const QString config =
        writeConfig(vl::test::stunnelClientConfig(local, server.port(), certs.caFile));
    std::unique_ptr<QProcess> tunnel;
    ASSERT_EQ(vl::startStunnel(tunnel, program, config, folder, 1000), StunnelStart::Running);
    ASSERT_TRUE(vl::test::waitForListener(local));
    EXPECT_EQ(readLineFrom(local), QByteArray("200 greetings through the tunnel\r\n"));

    const qint64 pid = tunnel->processId();
    EXPECT_TRUE(vl::test::processAlive(pid));
    vl::stopStunnel(tunnel);
    EXPECT_FALSE(tunnel);
    EXPECT_FALSE(vl::test::processAlive(pid));
}

TEST_F(Tunnel, RefusesAServerWhoseCertificateItCannotVerify)
{
    vl::test::TestCertificates certs, stranger;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(folder, certs, &error)) << error.toStdString();
    const QString other = folder + QStringLiteral("other/");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(vl::test::makeTestCertificates(other, stranger, &error)) << error.toStdString();
    GreetingServer backend;
    vl::test::StunnelServer server;
    ASSERT_TRUE(server.start(folder, certs, backend.port(), &error)) << error.toStdString();

    const int local = vl::test::freeLoopbackPort();
    std::unique_ptr<QProcess> tunnel;
    ASSERT_EQ(vl::startStunnel(
                  tunnel, program,
                  writeConfig(vl::test::stunnelClientConfig(local, server.port(), stranger.caFile)),
                  folder, 1000),
              StunnelStart::Running);
    ASSERT_TRUE(vl::test::waitForListener(local));
    EXPECT_EQ(readLineFrom(local), QByteArray());
}

TEST_F(Tunnel, ABadConfigurationOrAPortInUseIsReportedAsEndedAtOnce)
{
    std::unique_ptr<QProcess> slot;
    EXPECT_EQ(vl::startStunnel(slot, program, writeConfig("foreground = yes\nno such option\n"),
                               folder, 3000),
              StunnelStart::ExitedAtOnce);

    GreetingServer holder; // holds its port
    EXPECT_EQ(vl::startStunnel(slot, program,
                               writeConfig(vl::test::stunnelClientConfig(
                                   holder.port(), vl::test::freeLoopbackPort(),
                                   folder + QStringLiteral("none.crt"))),
                               folder, 3000),
              StunnelStart::ExitedAtOnce);
}

TEST_F(Tunnel, AMissingProgramFailsToStartAndARunningTunnelDiesWithItsOwner)
{
    std::unique_ptr<QProcess> slot;
    EXPECT_EQ(vl::startStunnel(slot, folder + QStringLiteral("nothing"),
                               writeConfig("foreground = yes\n"), folder, 1000),
              StunnelStart::FailedToStart);

    const int local = vl::test::freeLoopbackPort();
    qint64 pid = 0;
    {
        std::unique_ptr<QProcess> tunnel;
        ASSERT_EQ(vl::startStunnel(tunnel, program,
                                   writeConfig(vl::test::stunnelClientConfig(
                                       local, vl::test::freeLoopbackPort(),
                                       QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                                   folder, 1000),
                  StunnelStart::Running);
        pid = tunnel->processId();
    }
    EXPECT_FALSE(vl::test::processAlive(pid));
}

} // namespace
