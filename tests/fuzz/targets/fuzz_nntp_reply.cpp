// The reply and list reader of the news-server client against a server that says anything: the
// input is everything the server sends, from the greeting on, before it closes the connection.
#include "message.h"
#include "nntp.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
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

// Sends the bytes, closes its sending side and reads whatever the client sends until it hangs up.
void serveOnce(int listening, const std::uint8_t* data, std::size_t size)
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
    while (::recv(peer, sink, sizeof sink, 0) > 0) {
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t port = 0;
    const int listening = listener(port);
    std::thread server(serveOnce, listening, data, size);
    {
        vl::TIdNNTP nntp;
        nntp.SetHost("127.0.0.1");
        nntp.SetPort(port);
        nntp.SetUsername("reader");
        nntp.SetPassword("secret");
        nntp.SetConnectTimeout(std::chrono::milliseconds(2000));
        nntp.SetReadTimeout(std::chrono::milliseconds(2000));
        try {
            nntp.NntpConnect();
            nntp.NntpSelectGroup("alt.anonymous.messages");
            std::vector<std::string> lines;
            nntp.NntpOverview("1-10", lines);
            vl::TIdMessage message;
            nntp.NntpFetchArticle(message, 1);
            nntp.NntpQuit();
        } catch (const std::exception&) {
            // Every way the server can fail the client is an exception; none may be worse.
        }
        nntp.NntpClose(false);
    }
    server.join();
    return 0;
}
