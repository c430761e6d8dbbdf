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

// How long the lines of a list that has arrived wait for more before they go out.
constexpr TcpConnection::Milliseconds kBlockHold{1};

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
    // Linux clears TCP_QUICKACK on its own, so it is set again before every wait.
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void TcpConnection::fail(int errorCode, const std::string& what)
{
    Close();
    throw EIdSocketError(errorCode, "Socket Error # " + std::to_string(errorCode) + "\n" +
                                        errorText(errorCode) + " (" + what + ")");
}

void TcpConnection::StartReply()
{
    m_replyStart = std::chrono::steady_clock::now();
    m_replyBytes = 0;
    // A reply that comes within the first slice is never held up by the question.
    m_lastAbortCheck = m_replyStart;
}

void TcpConnection::waitFor(short events)
{
    using Clock = std::chrono::steady_clock;
    // The abort check is asked about ten times a second while the reply is awaited, also when
    // each single wait is short (a peer that trickles).
    constexpr Milliseconds slice{100};
    const auto start = Clock::now();
    const bool idleLimited = m_idleTimeout.count() >= 0;
    const bool replyLimited = m_replyTimeout.count() >= 0;
    const auto idleEnd = start + m_idleTimeout;
    const auto replyEnd =
        m_replyStart + m_replyTimeout + std::chrono::seconds(m_replyBytes / kReplyBytesPerSecond);
    for (auto now = start;; now = Clock::now()) {
        if (m_abortCheck && now - m_lastAbortCheck >= slice) {
            m_lastAbortCheck = now;
            if (m_abortCheck()) {
                Close();
                throw EIdAborted();
            }
        }
        if (replyLimited && now >= replyEnd) {
            Close();
            throw EIdTimeout("The server's reply did not complete within its time limit.");
        }
        if (idleLimited && now >= idleEnd) {
            Close();
            throw EIdTimeout("Read timed out.");
        }
        Milliseconds wait{-1};
        const auto until = [&](Clock::time_point end) {
            const auto left = std::chrono::ceil<Milliseconds>(end - now);
            wait = wait.count() < 0 ? left : std::min(wait, left);
        };
        if (idleLimited)
            until(idleEnd);
        if (replyLimited)
            until(replyEnd);
        if (m_abortCheck)
            wait = wait.count() < 0 ? slice : std::min(wait, slice);
        pollfd p{m_fd, events, 0};
        const int ready = poll(&p, 1, pollMs(wait));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            fail(errno, "poll");
    }
}

bool TcpConnection::readableWithin(Milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, pollMs(timeout)) > 0;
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
    makeRoom();
    receive();
}

void TcpConnection::makeRoom()
{
    if (m_fd < 0)
        throw EIdNotConnected();
    // The unread rest (a line begun) goes to the front, so that every read has the whole buffer:
    // reads into what is left at its end would grow ever smaller.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size()) {
        if (m_buffer.size() < maxLineLength) {
            m_buffer.resize(std::min(m_buffer.size() * 2, maxLineLength));
        } else {
            Close();
            throw EIdSocketError(0, "The server sent a line longer than " +
                                        std::to_string(maxLineLength) + " bytes.");
        }
    }
}

bool TcpConnection::receiveNow()
{
    if (m_fd < 0)
        throw EIdNotConnected();
    for (;;) {
        const ssize_t n = recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            m_replyBytes += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            Close();
            throw EIdConnClosedGracefully();
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            fail(errno, "recv");
    }
}

void TcpConnection::receive()
{
    while (!receiveNow()) {
        // Only before a wait: what has arrived is acknowledged at once, so a server that holds
        // its next piece until then never waits for a delayed ACK. While data keeps coming, the
        // kernel's own pacing of ACKs is left alone.
        keepAckingQuickly();
        waitFor(POLLIN);
    }
}

std::string_view TcpConnection::nextLine()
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
            const std::string_view line(m_buffer.data() + m_begin, lineEnd - m_begin);
            m_begin = at + 1;
            return line;
        }
        // A line split across reads: fill() keeps its start and moves it to the front.
        const std::size_t pending = m_end - m_begin;
        fill();
        scanned = m_begin + pending;
    }
}

std::string TcpConnection::ReadLine()
{
    return std::string(nextLine());
}

std::size_t TcpConnection::ForEachDotLineBlock(const BlockHandler& onBlock, ListLimits limits)
{
    std::size_t count = 0;
    std::size_t bytes = 0;
    m_block.clear();
    try {
        std::size_t scanned = m_begin; // no line end before it
        for (;;) {
            const void* lf = std::memchr(m_buffer.data() + scanned, '\n', m_end - scanned);
            if (!lf) {
                // No whole line left. The lines so far go out before the buffer is refilled
                // from its front, and before a wait.
                const std::size_t pending = m_end - m_begin;
                if (m_end == m_buffer.size()) {
                    if (m_block.empty())
                        makeRoom();
                    else
                        handOver(onBlock);
                }
                if (!receiveNow()) {
                    // On a fast line the next piece is a moment away, and the block fills
                    // further: fewer, larger blocks. When the line falls silent the block goes
                    // out before the wait.
                    keepAckingQuickly();
                    if (!m_block.empty() && !readableWithin(kBlockHold))
                        handOver(onBlock);
                    receive();
                }
                scanned = m_begin + pending;
                continue;
            }
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const char*>(lf) - m_buffer.data());
            std::size_t begin = m_begin;
            std::size_t size = (at > begin && m_buffer[at - 1] == '\r' ? at - 1 : at) - begin;
            m_begin = scanned = at + 1;
            if (size == 1 && m_buffer[begin] == '.')
                break;
            if (count == limits.lines || size > limits.bytes - bytes)
                throw EIdListTooLong(limits.tooLong);
            ++count;
            bytes += size;
            if (size >= 2 && m_buffer[begin] == '.' && m_buffer[begin + 1] == '.') {
                ++begin;
                --size;
            }
            m_block.m_lines.push_back({begin, size});
        }
    } catch (...) {
        // The lines that arrived whole are the list as far as it came; the stream has lost its
        // place, so nothing more is read from it.
        Close();
        if (!m_block.empty()) {
            try {
                handOver(onBlock);
            } catch (...) {
                // The list's own failure is the one to tell.
            }
        }
        throw;
    }
    // The list has ended and the stream is in step, whatever the handler does with the last
    // lines.
    if (!m_block.empty())
        handOverLast(onBlock);
    return count;
}

void TcpConnection::handOver(const BlockHandler& onBlock)
{
    // The block takes the buffer its lines lie in; the line begun moves to the front of the
    // other buffer, which is as large, so a long line in progress still fits.
    std::swap(m_block.m_bytes, m_buffer);
    const std::size_t pending = m_end - m_begin;
    if (m_buffer.size() < m_block.m_bytes.size())
        m_buffer.resize(m_block.m_bytes.size());
    std::memcpy(m_buffer.data(), m_block.m_bytes.data() + m_begin, pending);
    m_begin = 0;
    m_end = pending;
    deliver(onBlock);
}

void TcpConnection::handOverLast(const BlockHandler& onBlock)
{
    // What follows the list stays in the buffer for the next reply: the block takes a copy of
    // its lines, unless nothing follows.
    if (m_begin == m_end) {
        handOver(onBlock);
        return;
    }
    const std::size_t first = m_block.m_lines.front().begin;
    const std::size_t last = m_block.m_lines.back().begin + m_block.m_lines.back().size;
    if (m_block.m_bytes.size() < last - first)
        m_block.m_bytes.resize(last - first);
    if (last > first) // lines that are all empty have no bytes, and the storage may be none
        std::memcpy(m_block.m_bytes.data(), m_buffer.data() + first, last - first);
    for (LineBlock::Span& span : m_block.m_lines)
        span.begin -= first;
    deliver(onBlock);
}

void TcpConnection::deliver(const BlockHandler& onBlock)
{
    // Emptied even when the handler raises, so that no line is handed over twice.
    struct Emptied
    {
        LineBlock& block;
        ~Emptied() { block.clear(); }
    } emptied{m_block};
    onBlock(m_block);
}

void TcpConnection::ReadDotList(std::vector<std::string>& lines, ListLimits limits)
{
    ForEachDotLineBlock(
        [&lines](LineBlock& block) {
            for (std::size_t i = 0; i < block.size(); ++i)
                lines.emplace_back(block.line(i));
        },
        limits);
}

} // namespace vl
