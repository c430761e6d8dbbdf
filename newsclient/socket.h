#pragma once

#include "line_block.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// A blocking TCP client connection with a connect time limit, an idle read time limit, a time
// limit for a whole reply and buffered line reads. Every failure raises EIdSocketError (or a
// subclass) and leaves the connection closed, so a stream that lost its place is never read again.
class TcpConnection
{
public:
    using Milliseconds = std::chrono::milliseconds;
    // Lines of a list as they arrived. The handler may keep them by swapping the block with
    // another (one it has finished with, or a new one); the block it leaves is reused.
    using BlockHandler = std::function<void(LineBlock& block)>;
    // Asked while a wait goes on (about every tenth of a second): true ends the wait with
    // EIdAborted.
    using AbortCheck = std::function<bool()>;

    // The most a dot-terminated list may hold before it counts as endless.
    struct ListLimits
    {
        std::size_t lines;
        std::size_t bytes;
        std::string tooLong = "The server's list does not end."; // the EIdListTooLong text
    };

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
    // Limit for a whole reply, counted from StartReply(): it grows by one second for every
    // kReplyBytesPerSecond bytes received, so a large list on a slow line completes while a peer
    // that trickles a few bytes at a time is cut off with EIdTimeout.
    void SetReplyTimeout(Milliseconds timeout) { m_replyTimeout = timeout; }
    void StartReply();
    void SetAbortCheck(AbortCheck check) { m_abortCheck = std::move(check); }

    static constexpr std::size_t kReplyBytesPerSecond = 16 * 1024;
    // The receive buffer: a long overview arrives in reads (and blocks) of up to this much.
    static constexpr std::size_t kBufferSize = 128 * 1024;

    void WriteAll(std::string_view bytes);
    // Writes what the socket takes now, without waiting; the number of bytes written.
    std::size_t WriteSome(std::string_view bytes);
    // One line without its line end (CR LF or a bare LF). The peer closing before the line ended
    // raises EIdConnClosedGracefully.
    std::string ReadLine();
    // Hands the lines up to the line "." (not included) to onBlock in blocks straight from the
    // receive buffer, with one "." removed from lines that begin ".."; returns the number of
    // lines. A block goes out when the buffer is full, and when no more data comes within a
    // millisecond, so that no line that has arrived waits long on the network. When the list fails
    // (a list longer than limits raises EIdListTooLong) or the handler raises, the connection is
    // closed, the lines that arrived whole and were not handed over yet are handed over, and the
    // failure raised.
    std::size_t ForEachDotLineBlock(const BlockHandler& onBlock, ListLimits limits);
    // The same lines appended to lines.
    void ReadDotList(std::vector<std::string>& lines, ListLimits limits);

private:
    std::string_view nextLine();
    void fill();
    void makeRoom();
    bool receiveNow();
    void receive();
    void handOver(const BlockHandler& onBlock);
    void handOverLast(const BlockHandler& onBlock);
    void deliver(const BlockHandler& onBlock);
    void fail(int errorCode, const std::string& what);
    void waitFor(short events);
    bool readableWithin(Milliseconds timeout);
    void keepAckingQuickly() noexcept;

    int m_fd = -1;
    Milliseconds m_idleTimeout{60000};
    Milliseconds m_replyTimeout{120000};
    std::chrono::steady_clock::time_point m_replyStart{};
    std::size_t m_replyBytes = 0;
    AbortCheck m_abortCheck;
    std::chrono::steady_clock::time_point m_lastAbortCheck{};
    std::vector<char> m_buffer = std::vector<char>(kBufferSize);
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // The lines of m_buffer not yet handed over; between lists its bytes are the spare buffer.
    LineBlock m_block;
};

} // namespace vl
