#pragma once

#include "message.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace vl {

class TIdNNTP;

// ARTICLE requests pipelined (RFC 3977 section 3.5): the requests for the next articles are on
// their way while the replies are read, one after the other and in order, so a far server costs
// one round trip per window of articles instead of one per article. The window bounds what is in
// flight: few enough command bytes that neither side's buffers can fill while the other waits.
//
// The numbers are pulled from a source as the window has room, so nothing is held for articles
// further ahead. The first request goes alone, so that a server that asks for a login first gets
// it (and the request again) as for any other command.
class ArticlePipeline
{
public:
    using NumberSource = std::function<std::optional<std::int64_t>()>;

    static constexpr std::size_t kDefaultWindow = 1024;

    enum class Reply
    {
        Article,       // msg holds the article
        NoSuchArticle, // 423: msg is emptied, so no earlier article stands in for this one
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
    void refill();

    TIdNNTP& m_nntp;
    NumberSource m_source;
    std::size_t m_window;
    std::deque<std::int64_t> m_inFlight;
    bool m_started = false;
    bool m_sourceDone = false;
};

} // namespace vl
