#pragma once

#include "message.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace vl {

class TIdNNTP;

// ARTICLE requests pipelined (RFC 3977 section 3.5): the requests for the next articles are on
// their way while the replies are read, one after the other and in order, so a far server costs
// a round trip per window of articles instead of one per article. The window bounds how many
// requests are in flight. Requests are written only as far as the connection takes them without
// waiting, so the client never sits in a write while the server sits in one of its own: the
// client waits to write only for the request whose reply it is about to read, when every earlier
// reply has been read and the server has nothing left to write.
//
// The numbers are pulled from a source as the window has room, so nothing is held for articles
// further ahead. A server that asks for a login (480 or 450) gets it as for any other command,
// and the requests it refused are sent again.
class ArticlePipeline
{
public:
    using NumberSource = std::function<std::optional<std::int64_t>()>;

    static constexpr std::size_t kDefaultWindow = 8192;

    enum class Reply
    {
        Article,       // msg holds the article
        NoSuchArticle, // 423 (or 430 for the number): msg is emptied, so no earlier article stands
                       // in for this one
        End            // the source is exhausted and every reply has been read
    };

    ArticlePipeline(TIdNNTP& nntp, NumberSource source, std::size_t window = kDefaultWindow);
    ArticlePipeline(const ArticlePipeline&) = delete;
    ArticlePipeline& operator=(const ArticlePipeline&) = delete;

    // The reply to the oldest request, with its number. Raises as TIdNNTP::NntpFetchArticle does;
    // after a refused reply (EIdReplyRFCError) the later replies are still in step, and Abandon
    // reads them.
    Reply Next(TIdMessage& msg, std::int64_t& number);

    // Reads and drops every reply still on its way, so the connection is in step for its next
    // command; numbers not yet requested are never requested. A failure meanwhile closes the
    // connection.
    void Abandon() noexcept;

    std::size_t InFlight() const { return m_inFlight.size(); }

private:
    struct Request
    {
        std::int64_t number;
        // Where its command line begins and ends in the stream of command bytes.
        std::uint64_t begin;
        std::uint64_t end;
    };

    std::optional<std::int64_t> nextNumber();
    void queueMore();
    void sendWhatFits();
    void sendThrough(std::uint64_t end);
    // Drops what is in flight after a refused request; its numbers are requested again later.
    void takeBackInFlight();

    TIdNNTP& m_nntp;
    NumberSource m_source;
    std::size_t m_window;
    std::size_t m_batch;
    std::deque<Request> m_inFlight;   // requested, replies not read yet
    std::deque<std::int64_t> m_again; // refused for want of a login: requested before the source
    std::string m_out;                // command bytes queued and not yet written, from m_outHead
    std::size_t m_outHead = 0;
    std::uint64_t m_queued = 0;  // command bytes queued in all
    std::uint64_t m_written = 0; // command bytes written in all
    bool m_sourceDone = false;
};

} // namespace vl
