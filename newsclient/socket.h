#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// A blocking TCP client connection with a connect time limit, an idle read time limit and
// buffered line reads. Every failure raises EIdSocketError (or a subclass) and leaves the
// connection closed, so a stream that lost its place is never read again.
class TcpConnection
{
public:
    using Milliseconds = std::chrono::milliseconds;

    TcpConnection() = default;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // Resolves host and tries each of its addresses in turn, each within connectTimeout.
    void Connect(const std::string& host, std::uint16_t port, Milliseconds connectTimeout);
    void Close() noexcept;

    // True while the socket is open and the peer has not been seen closing it.
    bool IsOpen();
    bool HasSocket() const { return m_fd >= 0; }

    // Limit for each wait for data (or for room to write); a silent peer raises EIdTimeout.
    void SetIdleTimeout(Milliseconds timeout) { m_idleTimeout = timeout; }

    void WriteAll(std::string_view bytes);
    // Writes what the socket takes now, without waiting; the number of bytes written.
    std::size_t WriteSome(std::string_view bytes);
    // One line without its line end (CR LF or a bare LF). The peer closing before the line ended
    // raises EIdConnClosedGracefully.
    std::string ReadLine();
    // Lines up to the line "." (not included), one "." removed from lines that begin "..".
    void ReadDotList(std::vector<std::string>& lines);

private:
    void fill();
    void fail(int errorCode, const std::string& what);
    void waitFor(short events);
    void keepAckingQuickly() noexcept;

    int m_fd = -1;
    Milliseconds m_idleTimeout{60000};
    std::vector<char> m_buffer = std::vector<char>(64 * 1024);
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace vl
