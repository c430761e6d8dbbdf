// The pipelined ARTICLE reader against a server that says anything, a login asked for (480 or
// 450) in the middle of the stream included: the replies come for the numbers requested, in
// their order, each once; a missing article leaves no body behind; nothing but those numbers is
// ever requested; and whatever happens, the reader ends.
#include "article_pipeline.h"
#include "message.h"
#include "nntp.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One listening socket on 127.0.0.1 for the whole run.
int listener(std::uint16_t& port)
{
    static int fd = -1;
    static std::uint16_t boundPort = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            __builtin_trap();
        boundPort = ntohs(address.sin_port);
    }
    port = boundPort;
    return fd;
}

// Sends the bytes, closes its sending side and keeps whatever the client sends until it hangs up.
void serveOnce(int listening, const std::uint8_t* data, std::size_t size, std::string* received)
{
    const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    while (size > 0) {
        const ssize_t sent = ::send(peer, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        data += sent;
        size -= std::size_t(sent);
    }
    ::shutdown(peer, SHUT_WR);
    char sink[4096];
    for (ssize_t got; (got = ::recv(peer, sink, sizeof sink, 0)) > 0;)
        received->append(sink, std::size_t(got));
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::int64_t kFirst = 5;
    constexpr std::int64_t kLast = 12;
    std::uint16_t port = 0;
    const int listening = listener(port);
    std::string received;
    std::thread server(serveOnce, listening, data, size, &received);
    {
        vl::TIdNNTP nntp;
        nntp.SetHost("127.0.0.1");
        nntp.SetPort(port);
        nntp.SetUsername("reader");
        nntp.SetPassword("secret");
        nntp.SetConnectTimeout(std::chrono::milliseconds(2000));
        nntp.SetReadTimeout(std::chrono::milliseconds(2000));
        std::int64_t expected = kFirst;
        try {
            nntp.NntpConnect();
            std::int64_t next = kFirst;
            vl::ArticlePipeline pipeline(
                nntp,
                [&]() -> std::optional<std::int64_t> {
                    if (next > kLast)
                        return std::nullopt;
                    return next++;
                },
                3);
            vl::TIdMessage msg;
            for (;;) {
                std::int64_t number = 0;
                const vl::ArticlePipeline::Reply reply = pipeline.Next(msg, number);
                if (reply == vl::ArticlePipeline::Reply::End)
                    break;
                if (number != expected++)
                    __builtin_trap();
                if (reply == vl::ArticlePipeline::Reply::NoSuchArticle &&
                    (!msg.Body.empty() || !msg.Headers.empty()))
                    __builtin_trap();
                if (pipeline.InFlight() > 3)
                    __builtin_trap();
            }
            if (expected != kLast + 1)
                __builtin_trap();
            pipeline.Abandon();
        } catch (const std::exception&) {
            // Every way the server can fail the client is an exception; none may be worse.
        }
        if (expected > kLast + 1)
            __builtin_trap();
        nntp.NntpClose(false);
    }
    server.join();
    // Only the range's numbers were ever asked for.
    std::size_t at = 0;
    while ((at = received.find("ARTICLE ", at)) != std::string::npos) {
        at += 8;
        const std::int64_t asked = std::stoll(received.substr(at, 20));
        if (asked < kFirst || asked > kLast)
            __builtin_trap();
    }
    return 0;
}
