#include "article_pipeline.h"

#include "nntp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vl {

namespace {

constexpr int kArticleFollows = 220;
constexpr int kNoSuchArticle = 423;

std::string articleCommand(std::int64_t number)
{
    return "ARTICLE " + std::to_string(number);
}

} // namespace

ArticlePipeline::ArticlePipeline(TIdNNTP& nntp, NumberSource source, std::size_t window)
    : m_nntp(nntp), m_source(std::move(source)), m_window(std::max<std::size_t>(window, 1))
{
}

void ArticlePipeline::refill()
{
    // Topped up in batches of half a window: one write for many requests, not one per reply.
    if (m_sourceDone || m_inFlight.size() > m_window / 2)
        return;
    std::vector<std::string> commands;
    while (m_inFlight.size() + commands.size() < m_window) {
        const std::optional<std::int64_t> number = m_source();
        if (!number) {
            m_sourceDone = true;
            break;
        }
        commands.push_back(articleCommand(*number));
        m_inFlight.push_back(*number);
    }
    if (!commands.empty())
        m_nntp.NntpWriteCommands(commands);
}

ArticlePipeline::Reply ArticlePipeline::Next(TIdMessage& msg, std::int64_t& number)
{
    int code = 0;
    if (!m_started) {
        m_started = true;
        const std::optional<std::int64_t> first = m_source();
        if (!first) {
            m_sourceDone = true;
            return Reply::End;
        }
        number = *first;
        code = m_nntp.NntpSendCommand(articleCommand(number), {kArticleFollows, kNoSuchArticle});
    } else {
        refill();
        if (m_inFlight.empty())
            return Reply::End;
        number = m_inFlight.front();
        m_inFlight.pop_front();
        code = m_nntp.NntpReadReply({kArticleFollows, kNoSuchArticle});
    }
    if (code == kNoSuchArticle) {
        msg.Clear();
        return Reply::NoSuchArticle;
    }
    m_nntp.NntpReadArticle(msg);
    return Reply::Article;
}

void ArticlePipeline::Abandon() noexcept
{
    m_sourceDone = true;
    TIdMessage dropped;
    try {
        for (; !m_inFlight.empty(); m_inFlight.pop_front())
            if (m_nntp.NntpReadReply() == kArticleFollows)
                m_nntp.NntpReadArticle(dropped);
    } catch (...) {
        m_inFlight.clear();
        try {
            m_nntp.NntpClose(false);
        } catch (...) {
        }
    }
}

} // namespace vl
