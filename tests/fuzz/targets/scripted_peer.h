// A news server on 127.0.0.1 that says the fuzzer's input, for the targets that drive the
// news-server client.
#pragma once

#include "nntp.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::fuzz {

// One listening socket on 127.0.0.1 for the whole run.
inline int listener(std::uint16_t& port)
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

// Sends the bytes, closes its sending side and reads whatever the client sends until it hangs up,
// keeping it in received when given.
inline void serveOnce(int listening, const std::uint8_t* data, std::size_t size,
                      std::string* received = nullptr)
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
        if (received)
            received->append(sink, std::size_t(got));
    ::close(peer);
}

// The client aimed at the server on the port, with a login to give when asked and timeouts that
// end every wait.
inline void aimAt(TIdNNTP& nntp, std::uint16_t port)
{
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(port);
    nntp.SetUsername("reader");
    nntp.SetPassword("secret");
    nntp.SetConnectTimeout(std::chrono::milliseconds(2000));
    nntp.SetReadTimeout(std::chrono::milliseconds(2000));
}

} // namespace vl::fuzz
