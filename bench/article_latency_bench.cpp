// Articles fetched one at a time from a server that writes each reply's status line and its text
// apart, with Nagle's algorithm on, as real news servers do. Without quick ACKs on the client
// every fetch would wait for the client's delayed ACK (about 40 ms on Linux) before the text
// arrives; the figure to watch is the time per article against the same exchange in one write.

#include "nntp.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A one-connection server on 127.0.0.1: ARTICLE gets its status line in one send and the article
// in another (or both in one send when splitReplies is false); every other command gets 500.
class SplittingServer
{
public:
    explicit SplittingServer(bool splitReplies) : m_split(splitReplies)
    {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length);
        listen(m_listenFd, 1);
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SplittingServer()
    {
        shutdown(m_listenFd, SHUT_RDWR);
        m_thread.join();
        close(m_listenFd);
    }
    SplittingServer(const SplittingServer&) = delete;
    SplittingServer& operator=(const SplittingServer&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    void run()
    {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const std::string status = "220 1 <1@test.invalid>\r\n";
        const std::string text = "Subject: x\r\n\r\n-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n"
                                 "-----END PGP MESSAGE-----\r\n.\r\n";
        const std::string whole = status + text;
        sendAll(fd, "200 ready\r\n");
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (command.rfind("ARTICLE", 0) != 0) {
                    sendAll(fd, "500 what?\r\n");
                } else if (m_split) {
                    sendAll(fd, status);
                    sendAll(fd, text);
                } else {
                    sendAll(fd, whole);
                }
            }
        }
        close(fd);
    }
    static void sendAll(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    bool m_split;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

void ArticleFetch(benchmark::State& state)
{
    const bool split = state.range(0) != 0;
    SplittingServer server(split);
    vl::TIdNNTP nntp;
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(server.port());
    nntp.NntpConnect();
    vl::TIdMessage msg;
    for (auto _ : state)
        if (!nntp.NntpFetchArticle(msg, 1))
            state.SkipWithError("article missing");
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(split ? "status line and text sent apart" : "reply in one send");
    nntp.NntpClose(false);
}
BENCHMARK(ArticleFetch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
