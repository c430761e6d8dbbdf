#include "socket.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl {

namespace {

// Far above any NNTP line; a peer that never ends its line cannot take all memory.
constexpr std::size_t maxLineLength = 4 * 1024 * 1024;

std::string errorText(int errorCode)
{
    char text[256] = {};
    return strerror_r(errorCode, text, sizeof text);
}

struct AddrInfoDeleter
{
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

int pollMs(TcpConnection::Milliseconds timeout)
{
    const auto ms = timeout.count();
    return ms < 0 ? -1 : static_cast<int>(std::min<long long>(ms, 0x7fffffff));
}

// Opens a non-blocking socket and connects it within the time limit; -1 with errno on failure.
int connectOne(const addrinfo& address, TcpConnection::Milliseconds timeout, int& error)
{
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        error = errno;
        close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do
        ready = poll(&p, 1, pollMs(timeout));
    while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        error = ETIMEDOUT;
        close(fd);
        return -1;
    }
    int soError = 0;
    socklen_t length = sizeof soError;
    if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) < 0 || soError != 0) {
        error = ready < 0 ? errno : (soError ? soError : errno);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TcpConnection::~TcpConnection()
{
    Close();
}

void TcpConnection::Connect(const std::string& host, std::uint16_t port,
                            Milliseconds connectTimeout)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0)
        throw EIdSocketError(0, "Cannot resolve " + host + ": " + gai_strerror(status));
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    int error = ECONNREFUSED;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        m_fd = connectOne(*a, connectTimeout, error);
        if (m_fd >= 0)
            break;
    }
    if (m_fd < 0) {
        const std::string where = host + ":" + service;
        if (error == ETIMEDOUT)
            throw EIdTimeout("Connect to " + where + " timed out.");
        throw EIdSocketError(error, "Socket Error # " + std::to_string(error) + "\n" +
                                        errorText(error) + " (" + where + ")");
    }
    const int on = 1;
    // Small exchanges: without these each reply that the server writes in two pieces waits for
    // the delayed ACK.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    keepAckingQuickly();
}

void TcpConnection::Close() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_begin = m_end = 0;
}

bool TcpConnection::IsOpen()
{
    if (m_fd < 0)
        return false;
    if (m_begin < m_end)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLERR | POLLNVAL)) {
            Close();
            return false;
        }
        char byte;
        const ssize_t n = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Close();
            return false;
        }
    }
    return true;
}

void TcpConnection::keepAckingQuickly() noexcept
{
    // Linux clears TCP_QUICKACK on its own, so it is set again after every read.
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void TcpConnection::fail(int errorCode, const std::string& what)
{
    Close();
    throw EIdSocketError(errorCode, "Socket Error # " + std::to_string(errorCode) + "\n" +
                                        errorText(errorCode) + " (" + what + ")");
}

void TcpConnection::waitFor(short events)
{
    pollfd p{m_fd, events, 0};
    int ready;
    do
        ready = poll(&p, 1, pollMs(m_idleTimeout));
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        fail(errno, "poll");
    if (ready == 0) {
        Close();
        throw EIdTimeout("Read timed out.");
    }
}

void TcpConnection::WriteAll(std::string_view bytes)
{
    if (m_fd < 0)
        throw EIdNotConnected();
    while (!bytes.empty()) {
        const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(POLLOUT);
        } else if (n < 0 && errno != EINTR) {
            fail(errno, "send");
        }
    }
}

std::size_t TcpConnection::WriteSome(std::string_view bytes)
{
    if (m_fd < 0)
        throw EIdNotConnected();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            send(m_fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else if (n < 0 && errno != EINTR)
            fail(errno, "send");
    }
    return written;
}

void TcpConnection::fill()
{
    if (m_fd < 0)
        throw EIdNotConnected();
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    } else if (m_end == m_buffer.size()) {
        if (m_begin > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        } else if (m_buffer.size() < maxLineLength) {
            m_buffer.resize(std::min(m_buffer.size() * 2, maxLineLength));
        } else {
            Close();
            throw EIdSocketError(0, "The server sent a line longer than " +
                                        std::to_string(maxLineLength) + " bytes.");
        }
    }
    for (;;) {
        const ssize_t n = recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            keepAckingQuickly();
            return;
        }
        if (n == 0) {
            Close();
            throw EIdConnClosedGracefully();
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitFor(POLLIN);
        else if (errno != EINTR)
            fail(errno, "recv");
    }
}

std::string TcpConnection::ReadLine()
{
    std::size_t scanned = m_begin;
    for (;;) {
        const void* lf = std::memchr(m_buffer.data() + scanned, '\n', m_end - scanned);
        if (lf) {
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const char*>(lf) - m_buffer.data());
            std::size_t lineEnd = at;
            if (lineEnd > m_begin && m_buffer[lineEnd - 1] == '\r')
                --lineEnd;
            std::string line(m_buffer.data() + m_begin, lineEnd - m_begin);
            m_begin = at + 1;
            return line;
        }
        const std::size_t pending = m_end - m_begin;
        fill();
        scanned = m_begin + pending;
    }
}

void TcpConnection::ReadDotList(std::vector<std::string>& lines)
{
    for (;;) {
        std::string line = ReadLine();
        if (line.size() == 1 && line[0] == '.')
            return;
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.erase(0, 1);
        lines.push_back(std::move(line));
    }
}

} // namespace vl
