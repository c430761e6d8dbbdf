#include "article_pipeline.h"

#include "nntp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vl {

namespace {

constexpr int kArticleFollows = 220;
constexpr int kNoSuchArticle = 423;
// What some servers (leafnode among them) answer for a number whose article went between the
// overview and the fetch; for a number it can only mean the same as 423.
constexpr int kNoSuchArticleId = 430;
constexpr int kLoginRequired = 480;
constexpr int kLoginRequiredToo = 450;
// Requests written at once when the window has room for them.
constexpr std::size_t kBatch = 256;

std::string articleCommand(std::int64_t number)
{
    return "ARTICLE " + std::to_string(number);
}

} // namespace

ArticlePipeline::ArticlePipeline(TIdNNTP& nntp, NumberSource source, std::size_t window)
    : m_nntp(nntp), m_source(std::move(source)), m_window(std::max<std::size_t>(window, 1)),
      m_batch(std::clamp<std::size_t>(m_window / 2, 1, kBatch))
{
}

std::optional<std::int64_t> ArticlePipeline::nextNumber()
{
    // Refused numbers come before the source, which keeps the articles in order; once the source
    // has run dry it is not asked again.
    if (!m_again.empty()) {
        const std::int64_t number = m_again.front();
        m_again.pop_front();
        return number;
    }
    if (m_sourceDone)
        return std::nullopt;
    std::optional<std::int64_t> number = m_source();
    if (!number)
        m_sourceDone = true;
    return number;
}

void ArticlePipeline::queueMore()
{
    // Topped up in batches: one write for many requests, not one per reply.
    if ((m_sourceDone && m_again.empty()) || m_inFlight.size() + m_batch > m_window)
        return;
    while (m_inFlight.size() < m_window) {
        const std::optional<std::int64_t> number = nextNumber();
        if (!number)
            break;
        const std::string line = articleCommand(*number) + "\r\n";
        m_out += line;
        m_inFlight.push_back({*number, m_queued, m_queued + line.size()});
        m_queued += line.size();
    }
}

void ArticlePipeline::sendWhatFits()
{
    if (m_outHead == m_out.size())
        return;
    const std::size_t sent = m_nntp.NntpWriteSomeLines(std::string_view(m_out).substr(m_outHead));
    m_outHead += sent;
    m_written += sent;
    if (m_outHead == m_out.size()) {
        m_out.clear();
        // Erasing only when over half is written means fewer bytes are moved than were sent.
        m_outHead = 0;
    } else if (m_outHead > m_out.size() / 2) {
        m_out.erase(0, m_outHead);
        m_outHead = 0;
    }
}

void ArticlePipeline::sendThrough(std::uint64_t end)
{
    if (end <= m_written)
        return;
    const std::size_t count = std::size_t(end - m_written);
    m_nntp.NntpWriteLines(std::string_view(m_out).substr(m_outHead, count));
    m_outHead += count;
    m_written += count;
}

void ArticlePipeline::takeBackInFlight()
{
    // Completes a request written in part, so the server sees whole lines only.
    std::size_t sent = 0;
    // A begin below m_written means that at least one byte of the request has gone out, so a reply
    // to it will come.
    while (sent < m_inFlight.size() && m_inFlight[sent].begin < m_written)
        ++sent;
    if (sent > 0)
        sendThrough(m_inFlight[sent - 1].end);
    std::deque<std::int64_t> again;
    for (const Request& request : m_inFlight)
        again.push_back(request.number);
    // The numbers in flight were drawn earlier, so they go ahead of those already waiting.
    again.insert(again.end(), m_again.begin(), m_again.end());
    m_inFlight.resize(sent);
    m_out.clear();
    m_outHead = 0;
    // The unwritten bytes are gone, so the count falls back to m_written; otherwise the positions
    // of later requests would be too high.
    m_queued = m_written;
    TIdMessage dropped;
    // A request may still have been answered with an article, whose text must be read off before
    // the next reply; its number is requested again all the same.
    for (; !m_inFlight.empty(); m_inFlight.pop_front())
        if (m_nntp.NntpReadReply() == kArticleFollows)
            m_nntp.NntpReadArticle(dropped);
    m_again = std::move(again);
}

ArticlePipeline::Reply ArticlePipeline::Next(TIdMessage& msg, std::int64_t& number)
{
    queueMore();
    sendWhatFits();
    if (m_inFlight.empty())
        return Reply::End;
    const Request request = m_inFlight.front();
    // Every earlier reply has been read: waiting to write this request cannot block the server.
    sendThrough(request.end);
    m_inFlight.pop_front();
    number = request.number;
    int code = m_nntp.NntpReadReply(
        {kArticleFollows, kNoSuchArticle, kNoSuchArticleId, kLoginRequired, kLoginRequiredToo});
    if (code == kLoginRequired || code == kLoginRequiredToo) {
        // The requests after it met the same answer: they go again once logged in.
        takeBackInFlight();
        code = m_nntp.NntpSendCommand(articleCommand(number),
                                      {kArticleFollows, kNoSuchArticle, kNoSuchArticleId});
    }
    if (code == kNoSuchArticle || code == kNoSuchArticleId) {
        msg.Clear();
        return Reply::NoSuchArticle;
    }
    m_nntp.NntpReadArticle(msg);
    return Reply::Article;
}

void ArticlePipeline::Abandon() noexcept
{
    m_sourceDone = true;
    try {
        takeBackInFlight();
        m_again.clear();
    } catch (...) {
        m_inFlight.clear();
        m_again.clear();
        m_out.clear();
        m_outHead = 0;
        try {
            m_nntp.NntpClose(false);
        } catch (...) {
        }
    }
}

} // namespace vl
