/*
 * Starts real stunnel processes on the loopback interface and checks what the tunnel's start, stop
 * and log-reading functions report. In a working run a line travels from the greeting server
 * through a stunnel server, over TLS to the stunnel client under test, and out of a plain local
 * port where the test reads it. The tests that use the fixture's files write one client
 * configuration and one log in a temporary folder, so a later start replaces what an earlier one
 * left. A tunnel must be listening before anything connects to it, and its process id must be
 * noted before it is stopped, because stopping empties the pointer.
 */
#include "file_helpers.h"
#include "news/news_connection.h"
#include "news/stunnel_tunnel.h"
#include "nntp.h"
#include "pause.h"
#include "stunnel_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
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
    // The socket is already listening when the constructor returns, so port() can be used at once.
    // A client that connects before the thread gets to accept waits in the backlog.
    GreetingServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the structure leaves the port at 0, which asks the system for a free one.
        // getsockname then writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because the thread reads fd_ as soon as it runs.
        thread_ = std::thread([this] {
            pollfd p{fd_, POLLIN, 0};
            // The limit lets the thread end when no client comes. On Linux the destructor's
            // shutdown wakes this poll too, so a test whose tunnel refuses the connection need not
            // wait the full ten seconds.
            if (::poll(&p, 1, 10000) == 1) {
                const int client = ::accept(fd_, nullptr, nullptr);
                // The array includes a closing zero byte, which the send leaves out by subtracting
                // one from its size.
                const char greeting[] = "200 greetings through the tunnel\r\n";
                ::send(client, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    // The descriptor is closed only after the join. Closed earlier, its number could be given to
    // another socket while the thread still uses it.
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

// Returns what arrived up to and including the first newline. A failed connection, a peer that
// closes without sending, or five seconds of silence gives an empty or partial line instead of a
// hang.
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
        // recv returns 0 when the peer closes, which ends the loop just as a timeout does.
        while (!line.endsWith('\n') && ::poll(&p, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 1)
            line.append(c);
    }
    ::close(fd);
    return line;
}

class Tunnel : public ::testing::Test
{
protected:
    // The skip leaves SetUp early and the test body is then not run, so no test sees an empty
    // program or folder.
    void SetUp() override
    {
        program = vl::test::stunnelProgram();
        if (program.isEmpty())
            GTEST_SKIP() << "stunnel4 is not installed";
        // Ends in a slash, so file names and subfolders are appended to it directly.
        folder = dir.path() + QLatin1Char('/');
    }

    // Each call overwrites the same client.cfg. The file object is destroyed on return, which
    // flushes the text before the caller can hand the path to stunnel.
    QString writeConfig(const QByteArray& text)
    {
        const QString path = folder + QStringLiteral("client.cfg");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QString log() const { return folder + QStringLiteral("stunnel.log"); }

    // The folder lives as long as the fixture. Tunnels are locals of the test bodies, so they are
    // gone before it is deleted.
    QTemporaryDir dir;
    QString folder;
    QString program;
};

TEST_F(Tunnel, CarriesTheServersLinesOverVerifiedTlsAndEndsWhenStopped)
{
    vl::test::TestCertificates certs;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(folder, certs, &error)) << error.toStdString();
    // Declared before the stunnel server that forwards to it, so it is destroyed after that
    // server.
    GreetingServer backend;
    vl::test::StunnelServer server;
    ASSERT_TRUE(server.start(folder, certs, backend.port(), &error)) << error.toStdString();

    const int local = vl::test::freeLoopbackPort();
    const QString config =
        writeConfig(vl::test::stunnelClientConfig(local, server.port(), certs.caFile));
    std::unique_ptr<QProcess> tunnel;
    ASSERT_EQ(vl::startStunnel(tunnel, program, config, folder, 1000, log()),
              StunnelStart::Running);
    // A running process may not have opened its port yet. Without this wait the connection could
    // be refused and readLineFrom would return an empty line.
    ASSERT_TRUE(vl::test::waitForListener(local));
    EXPECT_EQ(readLineFrom(local), QByteArray("200 greetings through the tunnel\r\n"));

    // Read now because stopStunnel resets the pointer, while the id is still needed to see that
    // the process has ended.
    const qint64 pid = tunnel->processId();
    EXPECT_TRUE(vl::test::processAlive(pid));
    vl::stopStunnel(tunnel);
    EXPECT_FALSE(tunnel);
    EXPECT_FALSE(vl::test::processAlive(pid));
}

// The connection step over the real news-server client; every retry question answered "Yes".
class TunnelledHost : public vl::ConnectionHost
{
public:
    bool connectToServer(const QString& host, int port, const vl::NewsLogin& login,
                         QString& error) override
    {
        return vl::connectNewsServer(nntp, host, port, login, &error);
    }
    bool ShowServerHigh(QString&) override { return true; }
    void showStatus(const QString&, bool) override {}
    void hideStatus() override {}
    void notice(const QString& text) override { notices.append(text); }
    bool askYesNo(const QString& text) override
    {
        // Kept in the order asked, so that the test can count the attempts and look at every text.
        questions.append(text);
        return true;
    }
    void TempDisableBtns(bool, bool) override {}
    void setStartupFailed() override {}
    void workAreaJoinsTabOrder() override {}

    vl::TIdNNTP nntp;
    QStringList notices;
    QStringList questions;
};

// Stunnel writes its log a moment after the connection it is about.
QStringList failureLinesOnceWritten(const QString& log)
{
    // If nothing is written within five seconds the empty list is returned, and the caller's check
    // on the reason fails instead of waiting on.
    QDeadlineTimer deadline(5000);
    QStringList lines;
    while ((lines = vl::stunnelFailureLines(log)).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    return lines;
}

TEST_F(Tunnel, ARefusedCertificateIsNamedInEveryRetryQuestionAndTheFinalNotice)
{
    // The server uses certs. The second set comes from a separate authority that did not sign the
    // server's certificate.
    vl::test::TestCertificates certs, stranger;
    QString error;
    ASSERT_TRUE(vl::test::makeTestCertificates(folder, certs, &error)) << error.toStdString();
    // A subfolder of its own keeps the second set of files apart from the first.
    const QString other = folder + QStringLiteral("other/");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(vl::test::makeTestCertificates(other, stranger, &error)) << error.toStdString();
    GreetingServer backend;
    vl::test::StunnelServer server;
    ASSERT_TRUE(server.start(folder, certs, backend.port(), &error)) << error.toStdString();

    struct Case
    {
        const char* name;
        QString caFile;
        QByteArray hostName;
        const char* reason;
    };
    // Each case breaks one thing only: the first has the right name but the wrong authority, the
    // second the right authority but the wrong name.
    const Case cases[] = {
        {"signed by an authority it does not know", stranger.caFile, "localhost",
         "certificate verify failed"},
        {"made out for another name", certs.caFile, "news.example.org",
         "CERT: Subject checks failed"},
    };
    for (const Case& c : cases) {
        const int local = vl::test::freeLoopbackPort();
        // The replaced text must match the generated configuration exactly. In the first case
        // localhost is replaced by itself; in the second the line becomes "checkHost =
        // news.example.org".
        const QByteArray config =
            vl::test::stunnelClientConfig(local, server.port(), c.caFile)
                .replace("checkHost = localhost", "checkHost = " + c.hostName);
        std::unique_ptr<QProcess> tunnel;
        ASSERT_EQ(vl::startStunnel(tunnel, program, writeConfig(config), folder, 1000, log()),
                  StunnelStart::Running)
            << c.name;
        ASSERT_TRUE(vl::test::waitForListener(local)) << c.name;
        // The local port accepts the connection, but no greeting may come through once the
        // certificate is refused. This attempt also makes stunnel log the reason that is looked
        // for next.
        EXPECT_EQ(readLineFrom(local), QByteArray()) << c.name;
        const QStringList lines = failureLinesOnceWritten(log());
        EXPECT_TRUE(lines.join(QLatin1Char('|')).contains(QLatin1String(c.reason)))
            << c.name << ": " << lines.join(QLatin1Char('|')).toStdString();

        // The pauses between retries become empty calls. The previous function is put back before
        // the first ASSERT below, which could otherwise leave the test with the replacement still
        // set.
        const vl::PauseFunction previous = vl::setPauseFunction([](int) {});
        TunnelledHost host;
        vl::ConnectionSettings settings;
        // The connection step talks to the tunnel's local end, not to the TLS server itself.
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = local;
        settings.stunnelLogFile = log();
        EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, settings));
        vl::setPauseFunction(previous);
        // Must be an ASSERT, since the next line takes the first element.
        ASSERT_EQ(host.notices.size(), 1) << c.name;
        const QString notice = host.notices[0];
        EXPECT_TRUE(notice.startsWith(QLatin1String(vl::kConnectionFailedText))) << c.name;
        EXPECT_TRUE(notice.contains(QStringLiteral("\r\rStunnel: "))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QLatin1String(c.reason))) << notice.toStdString();
        // Each question before it already said why: "No" there ends the start-up without it.
        ASSERT_EQ(host.questions.size(), vl::kMaxConnectAttempts) << c.name;
        for (const QString& question : host.questions) {
            EXPECT_TRUE(question.startsWith(QLatin1String(vl::kConnectionRetryText))) << c.name;
            EXPECT_TRUE(question.contains(QStringLiteral("\r\rStunnel: ")))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QLatin1String(c.reason))) << question.toStdString();
        }
        // Ends this case's tunnel before the next one reuses the configuration and log paths.
        vl::stopStunnel(tunnel);
    }
}

TEST_F(Tunnel, ABadConfigurationOrAPortInUseEndsAtOnceAndItsLogSaysWhy)
{
    std::unique_ptr<QProcess> slot;
    EXPECT_EQ(vl::startStunnel(slot, program, writeConfig("foreground = yes\nno such option\n"),
                               folder, 3000, log()),
              StunnelStart::ExitedAtOnce);
    EXPECT_TRUE(vl::stunnelFailureReason(log()).contains(QStringLiteral("no such option")))
        << vl::stunnelFailureReason(log()).toStdString();

    GreetingServer holder; // holds its port
    // The tunnel is told to listen on the port the holder already has. The port it would forward
    // to has no server behind it, which does not matter as the run ends before any connection.
    EXPECT_EQ(vl::startStunnel(slot, program,
                               writeConfig(vl::test::stunnelClientConfig(
                                   holder.port(), vl::test::freeLoopbackPort(),
                                   QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                               folder, 3000, log()),
              StunnelStart::ExitedAtOnce);
    const QString reason = vl::stunnelFailureReason(log());
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Stunnel: "))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("Address already in use"))) << reason.toStdString();
    // Rewritten at each start: the earlier run's complaint is gone.
    EXPECT_FALSE(vl::test::readAll(log()).contains("no such option"));
}

TEST_F(Tunnel, AMissingProgramFailsToStartAndARunningTunnelDiesWithItsOwner)
{
    std::unique_ptr<QProcess> slot;
    EXPECT_EQ(vl::startStunnel(slot, folder + QStringLiteral("nothing"),
                               writeConfig("foreground = yes\n"), folder, 1000, log()),
              StunnelStart::FailedToStart);

    const int local = vl::test::freeLoopbackPort();
    // Declared outside the block so that it outlives the tunnel it names.
    qint64 pid = 0;
    {
        // stopStunnel is left out on purpose: destroying the pointer at the end of the block must
        // be enough to end the process.
        std::unique_ptr<QProcess> tunnel;
        ASSERT_EQ(vl::startStunnel(tunnel, program,
                                   writeConfig(vl::test::stunnelClientConfig(
                                       local, vl::test::freeLoopbackPort(),
                                       QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                                   folder, 1000, log()),
                  StunnelStart::Running);
        pid = tunnel->processId();
    }
    EXPECT_FALSE(vl::test::processAlive(pid));
}

// The tunnel is started by a separate helper program, which is then killed with SIGKILL. That
// signal cannot be handled, so no destructor runs there and the tunnel has to end without the
// helper's aid.
TEST_F(Tunnel, ATunnelDiesWithTheProgramThatStartedItHoweverItEnds)
{
    QProcess host;
    host.start(QStringLiteral(VL_CHILD_HOST),
               {QStringLiteral("tunnel"), program,
                writeConfig(vl::test::stunnelClientConfig(
                    vl::test::freeLoopbackPort(), vl::test::freeLoopbackPort(),
                    QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                folder});
    ASSERT_TRUE(host.waitForReadyRead(10000)) << host.readAllStandardError().toStdString();
    const QByteArray line = host.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("tunnel ")) << line.toStdString();
    // Skips the seven characters of "tunnel ", so "tunnel 4321" gives 4321.
    const qint64 pid = line.mid(7).toLongLong();
    ASSERT_TRUE(vl::test::processAlive(pid));
    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    host.waitForFinished();
    // The tunnel's end follows the helper's with some delay, so it is polled for.
    QDeadlineTimer deadline(5000);
    while (vl::test::processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    const bool gone = !vl::test::processAlive(pid);
    EXPECT_TRUE(gone) << "the tunnel outlived the program";
    // A failed check must not leave a stray stunnel behind on the machine.
    if (!gone)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace
