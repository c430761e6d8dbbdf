#include "article_pipeline.h"
#include "errors.h"
#include "nntp.h"
#include "nntp_test_server.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vl::ArticlePipeline;
using vl::TIdMessage;
using vl::TIdNNTP;
using vl::test::NewsGroup;
using vl::test::NntpTestServer;

// A served group with articles 1..count, article k's body "body k"; numbers in missing are
// gone from the server (423).
class PipelineTest : public ::testing::Test
{
protected:
    void fill(int count, const std::vector<std::int64_t>& missing = {})
    {
        for (int k = 1; k <= count; ++k)
            if (std::find(missing.begin(), missing.end(), k) == missing.end())
                group.addArticle(k, "subject " + std::to_string(k), "body " + std::to_string(k));
    }
    void serve(int count, const std::vector<std::int64_t>& missing = {})
    {
        fill(count, missing);
        server.serve(group);
        connect();
    }
    // The client connected to the server and in the group.
    void connect(std::chrono::milliseconds readTimeout = 2s)
    {
        nntp.SetHost("127.0.0.1");
        nntp.SetPort(server.port());
        nntp.SetReadTimeout(readTimeout);
        nntp.NntpConnect();
        nntp.NntpSelectGroup("g");
    }

    // The replies for 1..last come in that order, no more than window in flight; a number in
    // missing is a missing article that leaves nothing behind, every other brings its body; then
    // the end.
    static void expectInOrder(ArticlePipeline& pipeline, std::int64_t last, std::size_t window,
                              const std::vector<std::int64_t>& missing = {})
    {
        TIdMessage msg;
        std::int64_t number = 0;
        for (std::int64_t k = 1; k <= last; ++k) {
            SCOPED_TRACE(k);
            const ArticlePipeline::Reply reply = pipeline.Next(msg, number);
            EXPECT_EQ(number, k);
            EXPECT_LE(pipeline.InFlight(), window);
            if (std::find(missing.begin(), missing.end(), k) != missing.end()) {
                EXPECT_EQ(reply, ArticlePipeline::Reply::NoSuchArticle);
                EXPECT_TRUE(msg.Body.empty());
                EXPECT_TRUE(msg.Headers.empty());
            } else {
                ASSERT_EQ(reply, ArticlePipeline::Reply::Article);
                EXPECT_EQ(msg.Body, std::vector<std::string>{"body " + std::to_string(k)});
            }
        }
        EXPECT_EQ(pipeline.Next(msg, number), ArticlePipeline::Reply::End);
    }

    ArticlePipeline::NumberSource numbers(std::int64_t first, std::int64_t last)
    {
        // The closure keeps its own next number and counts each one it gives out in the fixture,
        // so it must not outlive the fixture. numbers(1, 9) gives 1 to 9 and then nullopt on each
        // further call.
        return [this, next = first, last]() mutable -> std::optional<std::int64_t> {
            if (next > last)
                return std::nullopt;
            ++pulled;
            return next++;
        };
    }

    std::vector<std::string> articleCommands() const
    {
        std::vector<std::string> out;
        // Leaves out the mode, capability and group commands, so a test can compare the requests
        // as an exact list.
        for (const std::string& c : server.commands())
            if (c.rfind("ARTICLE", 0) == 0)
                out.push_back(c);
        return out;
    }

    NntpTestServer server;
    NewsGroup group{"g"};
    // Declared after the server and so destroyed before it.
    TIdNNTP nntp;
    int pulled = 0;
};

TEST_F(PipelineTest, RepliesComeInRequestOrderAndAMissingArticleLeavesNoBodyBehind)
{
    serve(9, {5});
    ArticlePipeline pipeline(nntp, numbers(1, 9), 4);
    ASSERT_NO_FATAL_FAILURE(expectInOrder(pipeline, 9, 4, {5}));
    std::vector<std::string> expected;
    for (int k = 1; k <= 9; ++k)
        expected.push_back("ARTICLE " + std::to_string(k));
    EXPECT_EQ(articleCommands(), expected);
}

// Some servers answer "ARTICLE <number>" for a vanished article with 430: a missing article, as
// 423 is, and the replies after it stay in step.
TEST_F(PipelineTest, A430ForTheNumberIsAMissingArticle)
{
    fill(6);
    server.serve([inner = group.handler()](const std::string& command) {
        if (command == "ARTICLE 3")
            return vl::test::Answer::send("430 No such article: 3\r\n");
        return inner(command);
    });
    connect();
    ArticlePipeline pipeline(nntp, numbers(1, 6), 4);
    ASSERT_NO_FATAL_FAILURE(expectInOrder(pipeline, 6, 4, {3}));
    TIdMessage msg;
    EXPECT_FALSE(nntp.NntpFetchArticle(msg, 3));
    ASSERT_TRUE(nntp.NntpFetchArticle(msg, 4));
    EXPECT_EQ(msg.Body, std::vector<std::string>{"body 4"});
}

// A cancel part-way: what is in flight is read and dropped, nothing more is requested, and the
// connection answers its next command in step.
TEST_F(PipelineTest, AbandonReadsWhatIsInFlightAndRequestsNothingMore)
{
    serve(50);
    ArticlePipeline pipeline(nntp, numbers(1, 50), 8);
    TIdMessage msg;
    std::int64_t number = 0;
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(pipeline.Next(msg, number), ArticlePipeline::Reply::Article);
    // Three replies read and a window of 8 allow at most 11 of the 50 numbers to be pulled.
    EXPECT_LE(pulled, 3 + 8);
    pipeline.Abandon();
    EXPECT_EQ(pipeline.InFlight(), 0u);
    EXPECT_LE(int(articleCommands().size()), pulled);
    // Article 42 lies beyond those 11, so a reply left over from the pipeline would show here as a
    // wrong body.
    ASSERT_TRUE(nntp.NntpFetchArticle(msg, 42));
    EXPECT_EQ(msg.Body, std::vector<std::string>{"body 42"});
}

// A window as wide as the range, to a server that reads no command while it writes a reply:
// every reply arrives, in order.
TEST_F(PipelineTest, AWindowAsWideAsTheRangeIsReadToTheEnd)
{
    constexpr int kCount = 12000;
    const std::string body(1000, 'x');
    for (int k = 1; k <= kCount; ++k)
        group.addArticle(k, "s", body);
    server.serve(group);
    connect(5s);
    ArticlePipeline pipeline(nntp, numbers(1, kCount), kCount);
    TIdMessage msg;
    std::int64_t number = 0;
    int read = 0;
    while (pipeline.Next(msg, number) == ArticlePipeline::Reply::Article)
        ++read;
    EXPECT_EQ(read, kCount);
    EXPECT_EQ(number, kCount);
}

// A server that wants a login before its first article: the requests it refused meanwhile go
// again, in order, once logged in.
TEST_F(PipelineTest, ALoginAskedForPartWayIsGivenAndTheRefusedRequestsGoAgain)
{
    fill(12);
    auto loggedIn = std::make_shared<bool>(false);
    server.serve([inner = group.handler(), loggedIn](const std::string& command) {
        if (command.rfind("AUTHINFO USER", 0) == 0)
            return vl::test::Answer::send("381 password\r\n");
        if (command == "AUTHINFO PASS pw") {
            *loggedIn = true;
            return vl::test::Answer::send("281 welcome\r\n");
        }
        if (command.rfind("ARTICLE", 0) == 0 && !*loggedIn)
            return vl::test::Answer::send("480 login first\r\n");
        return inner(command);
    });
    nntp.SetUsername("user");
    nntp.SetPassword("pw");
    connect();
    ArticlePipeline pipeline(nntp, numbers(1, 12), 5);
    ASSERT_NO_FATAL_FAILURE(expectInOrder(pipeline, 12, 5));
}

TEST_F(PipelineTest, ALostConnectionEndsAtTheArticleItWasLostIn)
{
    serve(20);
    server.dropAt("ARTICLE 7", "220 7 <7@test.invalid>\r\nSubject: x\r\n");
    ArticlePipeline pipeline(nntp, numbers(1, 20), 4);
    TIdMessage msg;
    std::int64_t number = 0;
    for (int k = 1; k <= 6; ++k)
        ASSERT_EQ(pipeline.Next(msg, number), ArticlePipeline::Reply::Article) << k;
    EXPECT_THROW(pipeline.Next(msg, number), vl::EIdSocketError);
    // Next() threw, but number already names the article whose reply broke off.
    EXPECT_EQ(number, 7);
    pipeline.Abandon();
    EXPECT_FALSE(nntp.NntpIsConnected());
}

} // namespace
