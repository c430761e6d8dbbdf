/*
 * Runs TIdNNTP against a scripted loopback server and checks both the bytes it sends and what it
 * makes of the replies, from the opening through login, group selection, overviews and articles to
 * closing and failures. A typical test scripts the answers, calls prepare(), connects, issues a
 * command and compares the server's record. Connecting uses up answers itself, so opening() puts
 * those in front of a test's own; one answer too few or too many shifts every later reply. Tests
 * also check whether the connection survives: a refused group selection leaves it open, while a
 * reply that breaks off, stalls or outgrows its limit closes it.
 */
#include "errors.h"
#include "nntp.h"
#include "nntp_test_server.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vl::TIdMessage;
using vl::TIdNNTP;
using vl::test::Answer;
using vl::test::NntpTestServer;

// Greeting, MODE READER, and neither capability command understood: the shortest opening.
const std::vector<Answer> plainOpening = {
    Answer::send("200 reader\r\n"), Answer::send("500 what?\r\n"), Answer::send("500 what?\r\n")};
// The three commands that plainOpening answers, in the same order. The greeting goes out before
// any command, so it has no counterpart here.
const std::string plainOpeningBytes = "MODE READER\r\nCAPABILITIES\r\nLIST EXTENSIONS\r\n";

// Sets two-second limits so that a script that does not fit ends in a timeout and not in a hanging
// test. Call it before connecting; tests that need other limits set them afterwards.
void prepare(TIdNNTP& nntp, std::uint16_t port)
{
    nntp.SetHost("127.0.0.1");
    nntp.SetPort(port);
    nntp.SetConnectTimeout(2s);
    nntp.SetReadTimeout(2s);
}

// Appends to a copy, so plainOpening stays as it is for the next test; rest[0] answers the first
// command sent after connecting.
std::vector<Answer> opening(std::vector<Answer> rest)
{
    std::vector<Answer> script = plainOpening;
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// Runs call and returns the EIdReplyRFCError it raised, if it raised one.
template <typename Call> std::optional<vl::EIdReplyRFCError> replyError(Call&& call)
{
    try {
        call();
    } catch (const vl::EIdReplyRFCError& e) {
        // Copied out, since the caught object ends with the handler. Other exception types pass
        // through and fail the test that called.
        return e;
    }
    return std::nullopt;
}

// Runs call and returns the reply code of the EIdReplyRFCError it raised (-1 when none).
template <typename Call> int replyErrorCode(Call&& call)
{
    const auto error = replyError(std::forward<Call>(call));
    // -1 stays distinct from 0, the code of an error raised for a reply that had no code.
    return error ? error->ReplyCode() : -1;
}

// ---- the opening conversation

struct OpeningCase
{
    const char* name;
    std::string greeting;
    std::vector<Answer> script; // answers after the greeting
    std::string sent;           // every byte the client sends, overview of 1-2 included
    // True when a listed line is OVER alone, once trimmed and put in upper case. With an argument,
    // as in OVER MSGID, it is false.
    bool overAdvertised;
    std::vector<std::string> capabilities;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct. The other PrintTo functions below serve the same end.
void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class Opening : public testing::TestWithParam<OpeningCase>
{
};

// Plays one opening and then asks for an overview: the command sent, OVER or XOVER, shows what the
// client concluded from the capability list.
TEST_P(Opening, SendsModeAndFindsTheOverviewCommand)
{
    const OpeningCase& c = GetParam();
    NntpTestServer server(Answer::send(c.greeting));
    std::vector<Answer> script = c.script;
    // Added here so that a case lists the answers of its opening only. Their number must match the
    // commands the client sends in that case, or this answer goes to the wrong command.
    script.push_back(Answer::send("224 overview\r\n.\r\n"));
    server.play(script);

    TIdNNTP nntp;
    prepare(nntp, server.port());
    int connectedEvents = 0;
    nntp.SetOnConnected([&] { ++connectedEvents; });
    nntp.NntpConnect();
    EXPECT_TRUE(nntp.NntpIsConnected());
    EXPECT_EQ(connectedEvents, 1);
    // The first three characters are the code: "201 no posting" must give 201.
    EXPECT_EQ(nntp.GreetingReply(), std::stoi(c.greeting.substr(0, 3)));
    EXPECT_EQ(nntp.OverAdvertised(), c.overAdvertised);
    EXPECT_EQ(nntp.CapabilityList(), c.capabilities);
    std::vector<std::string> lines;
    nntp.NntpOverview("1-2", lines);
    EXPECT_TRUE(lines.empty());
    // Comparing the whole stream also catches a command that is extra, missing or out of order.
    EXPECT_EQ(server.received(), c.sent);
}

// In the first case the lines " reader " and "over" with a tab become READER and OVER, so OVER 1-2
// is sent and LIST EXTENSIONS is not needed. A 500 to CAPABILITIES makes the client try LIST
// EXTENSIONS, where 202 and 215 both introduce a list; if that fails too, the list stays empty and
// XOVER is used. Neither a 400 greeting nor a refused MODE READER stops the opening.
INSTANTIATE_TEST_SUITE_P(
    Nntp, Opening,
    testing::Values(
        OpeningCase{"Greeting200Capabilities",
                    "200 news ready\r\n",
                    {Answer::send("200 reader\r\n"),
                     Answer::send("101 list\r\nVERSION 2\r\n reader \r\nover\t\r\n.\r\n")},
                    "MODE READER\r\nCAPABILITIES\r\nOVER 1-2\r\n",
                    true,
                    {"VERSION 2", "READER", "OVER"}},
        OpeningCase{"Greeting201ListExtensions",
                    "201 no posting\r\n",
                    {Answer::send("200 reader\r\n"), Answer::send("500 what?\r\n"),
                     Answer::send("215 extensions\r\nover\r\nHDR\r\n.\r\n")},
                    "MODE READER\r\nCAPABILITIES\r\nLIST EXTENSIONS\r\nOVER 1-2\r\n",
                    true,
                    {"OVER", "HDR"}},
        OpeningCase{"Greeting400GoesOn",
                    "400 busy\r\n",
                    {Answer::send("200 reader\r\n"), Answer::send("500 what?\r\n"),
                     Answer::send("202 extensions\r\nLISTGROUP\r\n.\r\n")},
                    "MODE READER\r\nCAPABILITIES\r\nLIST EXTENSIONS\r\nXOVER 1-2\r\n",
                    false,
                    {"LISTGROUP"}},
        OpeningCase{"OverWithMsgIdArgumentIsNotOver",
                    "200 ready\r\n",
                    {Answer::send("200 reader\r\n"),
                     Answer::send("101 list\r\nVERSION 2\r\nOVER MSGID\r\n.\r\n")},
                    "MODE READER\r\nCAPABILITIES\r\nXOVER 1-2\r\n",
                    false,
                    {"VERSION 2", "OVER MSGID"}},
        OpeningCase{"NeitherCapabilityCommand",
                    "200 ready\r\n",
                    plainOpening,
                    plainOpeningBytes + "XOVER 1-2\r\n",
                    false,
                    {}},
        OpeningCase{"ModeReaderRefusedIsNotExamined",
                    "200 ready\r\n",
                    {Answer::send("502 no\r\n"), Answer::send("101 list\r\nOVER\r\n.\r\n")},
                    "MODE READER\r\nCAPABILITIES\r\nOVER 1-2\r\n",
                    true,
                    {"OVER"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Nntp, ModeSelectsTheModeCommand)
{
    EXPECT_EQ(TIdNNTP().Mode(), vl::TIdModeType::mtReader);
    EXPECT_EQ(TIdNNTP().Port(), 119);
    const std::pair<vl::TIdModeType, std::string> cases[] = {
        {vl::TIdModeType::mtReader, "MODE READER\r\n"},
        {vl::TIdModeType::mtStream, "MODE STREAM\r\n"},
        {vl::TIdModeType::mtIHAVE, ""},
    };
    for (const auto& [mode, modeLine] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        NntpTestServer server;
        // Answers by command and not by position, because mtIHAVE sends no mode command and a
        // fixed script would then be one answer off.
        server.serve([](const std::string& command) {
            return Answer::send(command.rfind("MODE ", 0) == 0 ? "200 ok\r\n" : "500 what?\r\n");
        });
        TIdNNTP nntp;
        prepare(nntp, server.port());
        nntp.SetMode(mode);
        nntp.NntpConnect();
        EXPECT_EQ(server.received(), modeLine + "CAPABILITIES\r\nLIST EXTENSIONS\r\n");
    }
}

TEST(Nntp, EachConnectRenewsTheCapabilities)
{
    NntpTestServer server;
    // One script spans both connections: these three answers go to the mode command, CAPABILITIES
    // and QUIT of the first, the rest to the second. The second server session lists nothing, so a
    // capability kept from the first would turn the last command into OVER.
    std::vector<Answer> script = {Answer::send("200 reader\r\n"),
                                  Answer::send("101 list\r\nOVER\r\n.\r\n"),
                                  Answer::send("205 bye\r\n")};
    script.insert(script.end(), plainOpening.begin(), plainOpening.end());
    script.push_back(Answer::send("224 overview\r\n.\r\n"));
    server.play(script);
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    EXPECT_TRUE(nntp.OverAdvertised());
    nntp.NntpDisconnect();

    nntp.NntpConnect();
    EXPECT_FALSE(nntp.OverAdvertised());
    EXPECT_TRUE(nntp.CapabilityList().empty());
    std::vector<std::string> lines;
    nntp.NntpOverview("1-2", lines);
    EXPECT_EQ(server.commands().back(), "XOVER 1-2");
}

TEST(Nntp, FailingConnectedHandlerLeavesTheConnectionClosed)
{
    NntpTestServer server;
    TIdNNTP nntp;
    prepare(nntp, server.port());
    // The handler runs before the client sends its first command, as the empty record below shows.
    // Its exception must reach the caller unchanged, with the socket closed on the way and no QUIT
    // sent.
    nntp.SetOnConnected([] { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(nntp.NntpConnect(), std::runtime_error);
    EXPECT_FALSE(nntp.NntpIsConnected());
    EXPECT_TRUE(server.waitForClose(2s));
    EXPECT_EQ(server.received(), "");
}

TEST(Nntp, Greeting502IsRefusedQuitTriedAndClosed)
{
    // Unlike a 400 greeting, a 502 ends the connect at once: QUIT is the only command the server
    // gets to see.
    NntpTestServer server(Answer::send("502 go away\r\n"));
    server.play({Answer::drop("205 bye\r\n")});
    TIdNNTP nntp;
    prepare(nntp, server.port());
    try {
        nntp.NntpConnect();
        FAIL() << "connect succeeded";
    } catch (const vl::EIdNNTPConnectionRefused& e) {
        EXPECT_EQ(e.ReplyCode(), 502);
        EXPECT_STREQ(e.what(), "Connection explicitly refused by NNTP server.");
    }
    EXPECT_FALSE(nntp.NntpIsConnected());
    EXPECT_TRUE(server.waitForClose(2s));
    EXPECT_EQ(server.received(), "QUIT\r\n");
}

TEST(Nntp, ForceAuthLogsInRightAfterTheCapabilities)
{
    NntpTestServer server;
    // 381 asks for the password and 281 accepts it. No command has to be refused first, since the
    // login is part of NntpConnect here.
    server.play(opening({Answer::send("381 more\r\n"), Answer::send("281 ok\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.SetForceAuth(true);
    nntp.SetUsername("nym");
    nntp.SetPassword("pw");
    nntp.NntpConnect();
    EXPECT_EQ(server.received(), plainOpeningBytes + "AUTHINFO USER nym\r\nAUTHINFO PASS pw\r\n");
}

// ---- login on demand

struct LoginCase
{
    const char* name;
    std::vector<Answer> script; // after the opening, for "Group alt.test"
    std::string sent;           // after the opening
    int errorCode;              // -1: the selection succeeds with 5 1 9
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginOnDemand : public testing::TestWithParam<LoginCase>
{
};

// Selects one group on a server that first asks for a login. After 480 or 450 the client sends the
// user name, then the password if 381 asks for it, then the command again. This happens once per
// command: a further refusal is raised with its own code.
TEST_P(LoginOnDemand, LogsInOncePerCommand)
{
    const LoginCase& c = GetParam();
    NntpTestServer server;
    server.play(opening(c.script));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.SetUsername("nym");
    // The blank shows that the password goes out as it is, as the rest of the line and without
    // quotes.
    nntp.SetPassword("s3cret word");
    nntp.NntpConnect();
    EXPECT_EQ(replyErrorCode([&] { nntp.NntpSelectGroup("alt.test"); }), c.errorCode);
    // The group's numbers mean something only when the selection went through; in the other cases
    // just the code and the bytes sent are compared.
    if (c.errorCode == -1) {
        EXPECT_EQ(nntp.GroupCount(), 5);
        EXPECT_EQ(nntp.GroupLow(), 1);
        EXPECT_EQ(nntp.GroupHigh(), 9);
    }
    EXPECT_EQ(server.received(), plainOpeningBytes + c.sent);
}

// The cases build their expected bytes from these lines, so they must agree with the user name,
// password and group used in LogsInOncePerCommand.
const std::string user = "AUTHINFO USER nym\r\n";
const std::string pass = "AUTHINFO PASS s3cret word\r\n";
const std::string group = "Group alt.test\r\n";
const Answer selected = Answer::send("211 5 1 9 alt.test\r\n");

// Two cases pin down the single attempt. When the password itself is answered 480, the bytes end
// with that password line. When the user name alone earns a 281, the group command goes out again,
// and its second 480 is raised without another AUTHINFO.
INSTANTIATE_TEST_SUITE_P(
    Nntp, LoginOnDemand,
    testing::Values(LoginCase{"On480UserThenPassThenRetry",
                              {Answer::send("480 auth\r\n"), Answer::send("381 pass\r\n"),
                               Answer::send("281 ok\r\n"), selected},
                              group + user + pass + group,
                              -1},
                    LoginCase{"On450UserAloneSuffices",
                              {Answer::send("450 auth\r\n"), Answer::send("281 ok\r\n"), selected},
                              group + user + group,
                              -1},
                    LoginCase{"UserRefused481",
                              {Answer::send("480 auth\r\n"), Answer::send("481 no\r\n")},
                              group + user,
                              481},
                    LoginCase{"PassRefused482",
                              {Answer::send("480 auth\r\n"), Answer::send("381 pass\r\n"),
                               Answer::send("482 no\r\n")},
                              group + user + pass,
                              482},
                    LoginCase{"PassAnswered480StartsNoSecondLogin",
                              {Answer::send("480 auth\r\n"), Answer::send("381 pass\r\n"),
                               Answer::send("480 auth\r\n")},
                              group + user + pass,
                              480},
                    LoginCase{"RetryAnswered480Again",
                              {Answer::send("480 auth\r\n"), Answer::send("281 ok\r\n"),
                               Answer::send("480 auth\r\n")},
                              group + user + group,
                              480}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- group selection

struct GroupCase
{
    const char* name;
    std::string reply;
    // 64 bits wide: one case uses 9223372036854775807, the largest value that fits.
    std::int64_t count, low, high;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupReply : public testing::TestWithParam<GroupCase>
{
};

TEST_P(GroupReply, IsParsedTolerantly)
{
    const GroupCase& c = GetParam();
    NntpTestServer server;
    // The first reply sets all three numbers to 9, so a word that is absent or unreadable in the
    // second must show as 0 and not as a value kept from before.
    server.play(opening({Answer::send("211 9 9 9 earlier\r\n"), Answer::send(c.reply)}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    nntp.NntpSelectGroup("alt.earlier");
    nntp.NntpSelectGroup("alt.anonymous.messages");
    EXPECT_EQ(nntp.GroupCount(), c.count);
    EXPECT_EQ(nntp.GroupLow(), c.low);
    EXPECT_EQ(nntp.GroupHigh(), c.high);
    EXPECT_EQ(server.received(),
              plainOpeningBytes + "Group alt.earlier\r\nGroup alt.anonymous.messages\r\n");
}

// The text is split at each single blank. "1234  3000 3233" therefore gives 1234, an empty word
// and 3000: the empty word counts as 0 and becomes the low number, 3000 becomes the high one and
// 3233 is ignored. A word that is no number, or is too large for 64 bits, also counts as 0 and
// does not fail the selection.
INSTANTIATE_TEST_SUITE_P(
    Nntp, GroupReply,
    testing::Values(
        GroupCase{"ThreeZeros", "211 0 0 0 alt.anonymous.messages\r\n", 0, 0, 0},
        GroupCase{"TwoBlanksLeaveAnEmptyWord", "211 1234  3000 3233\r\n", 1234, 0, 3000},
        GroupCase{"FirstWordNotANumber", "211 many 5 9 alt.anonymous.messages\r\n", 0, 5, 9},
        GroupCase{"SingleNumber", "211 77\r\n", 77, 0, 0}, GroupCase{"NoText", "211\r\n", 0, 0, 0},
        GroupCase{"Above2To31HeldWhole",
                  "211 5000000000 4294967296 9223372036854775807 alt.anonymous.messages\r\n",
                  5000000000, 4294967296, 9223372036854775807},
        GroupCase{"NumberTooLargeIsZero", "211 1 2 99999999999999999999 x\r\n", 1, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Nntp, GroupRefusedCarriesTheServerCodeAndText)
{
    NntpTestServer server;
    server.play(opening({Answer::send("411 no such group\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    try {
        nntp.NntpSelectGroup("alt.nowhere");
        FAIL() << "no error";
    } catch (const vl::EIdReplyRFCError& e) {
        EXPECT_EQ(e.ReplyCode(), 411);
        EXPECT_EQ(e.ReplyText(), "no such group");
    }
    // A refusal is a complete reply, so the conversation is still in step and the connection stays
    // open.
    EXPECT_TRUE(nntp.NntpIsConnected());
}

// ---- overview and articles

TEST(Nntp, OverviewAppendsUnstuffedLinesWithTheirBytes)
{
    NntpTestServer server;
    // The CR at the end belongs to the line: only the CR LF that follows it may be cut off. The
    // bytes above 0x7f are not valid UTF-8 and must come through unconverted.
    const std::string eightBit = "3\tS\xe4tze \xff\x80\tme\r";
    // A doubled dot at the start of a line loses one, so "..2" becomes ".2" and "..." becomes
    // "..". Only a line that is a single dot ends the list.
    server.play(opening({Answer::send("224 overview\r\n1\tfirst\r\n..2\tdotted\r\n...\r\n" +
                                      eightBit + "\r\n.\r\n"),
                         Answer::send("224 overview\r\n.\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    // Starts with an entry because NntpOverview adds to the vector and must not clear it.
    std::vector<std::string> lines = {"earlier"};
    nntp.NntpOverview("1-4", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"earlier", "1\tfirst", ".2\tdotted", "..",
                                               "3\tS\xe4tze \xff\x80\tme\r"}));
    // An empty list adds nothing: the earlier entry and the four lines remain, five in all.
    nntp.NntpOverview("4-4", lines);
    EXPECT_EQ(lines.size(), 5u);
}

TEST(Nntp, OverviewRefusalsRaise)
{
    NntpTestServer server;
    server.play(opening({Answer::send("423 no articles\r\n"), Answer::send("412 no group\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    std::vector<std::string> lines;
    // The second call gets an answer of its own, which shows that the first refusal left the
    // connection usable.
    EXPECT_EQ(replyErrorCode([&] { nntp.NntpOverview("5-9", lines); }), 423);
    EXPECT_EQ(replyErrorCode([&] { nntp.NntpOverview("5-9", lines); }), 412);
    EXPECT_TRUE(lines.empty());
}

TEST(Nntp, ArticleIsReadIntoHeadersAndBody)
{
    NntpTestServer server;
    // The first empty line ends the headers; the one after the BEGIN line is already part of the
    // body and must be kept.
    server.play(opening(
        {Answer::send(
             "220 3000000000 <a@b> article\r\nSubject: hello\r\nX-Folded: one\r\n two\r\n"
             "\r\n-----BEGIN PGP MESSAGE-----\r\n\r\n..hidden dot\r\n\xc3\xa9\xff\r\n.\r\n"),
         Answer::send("423 no such article\r\n"), Answer::send("412 no group\r\n"),
         Answer::send("220 7 <c@d>\r\nSubject: no body\r\n.\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();

    TIdMessage msg;
    // Old content that the fetch has to replace, not add to.
    msg.Body = {"left over"};
    EXPECT_TRUE(nntp.NntpFetchArticle(msg, 3000000000));
    EXPECT_EQ(msg.Headers, (std::vector<std::string>{"Subject: hello", "X-Folded: one", " two"}));
    EXPECT_EQ(msg.HeaderValue("subject"), "hello");
    // Names match in any case, and a folded header is joined for its value: "one" and " two" give
    // "one two", while Headers keeps them as two lines.
    EXPECT_EQ(msg.HeaderValue("X-FOLDED"), "one two");
    EXPECT_EQ(msg.Body, (std::vector<std::string>{"-----BEGIN PGP MESSAGE-----", "", ".hidden dot",
                                                  "\xc3\xa9\xff"}));
    // Each line gets a CR LF, the last one too, and the dot that was removed on reading is not put
    // back.
    EXPECT_EQ(msg.BodyText(), "-----BEGIN PGP MESSAGE-----\r\n\r\n.hidden dot\r\n\xc3\xa9\xff\r\n");

    const TIdMessage before = msg;
    // A 423 returns false and leaves the message as it was, unlike ArticlePipeline::Next, which
    // empties it. The 412 that follows is raised instead, since it is not about the one article.
    EXPECT_FALSE(nntp.NntpFetchArticle(msg, 4));
    EXPECT_EQ(msg.Headers, before.Headers);
    EXPECT_EQ(msg.Body, before.Body);

    EXPECT_EQ(replyErrorCode([&] { nntp.NntpFetchArticle(msg, 5); }), 412);

    // Without an empty line the whole reply is headers, and the body of the article read before
    // must be gone.
    EXPECT_TRUE(nntp.NntpFetchArticle(msg, 7));
    EXPECT_EQ(msg.Headers, std::vector<std::string>{"Subject: no body"});
    EXPECT_TRUE(msg.Body.empty());
    EXPECT_EQ(server.received(),
              plainOpeningBytes + "ARTICLE 3000000000\r\nARTICLE 4\r\nARTICLE 5\r\nARTICLE 7\r\n");
}

// ---- closing

TEST(Nntp, DisconnectSendsQuitAndClosesEvenWhenQuitFails)
{
    for (const bool quitFails : {false, true}) {
        SCOPED_TRACE(quitFails ? "QUIT answered 500" : "QUIT answered 205");
        NntpTestServer server;
        server.play(opening({Answer::send(quitFails ? "500 what?\r\n" : "205 bye\r\n")}));
        TIdNNTP nntp;
        prepare(nntp, server.port());
        nntp.NntpConnect();
        // The 500 is passed on to the caller, but the connection has to be closed all the same. A
        // caller that catches the error needs no second close.
        EXPECT_EQ(replyErrorCode([&] { nntp.NntpDisconnect(); }), quitFails ? 500 : -1);
        EXPECT_FALSE(nntp.NntpIsConnected());
        EXPECT_TRUE(server.waitForClose(2s));
        EXPECT_EQ(server.received(), plainOpeningBytes + "QUIT\r\n");
        // A closed connection: nothing is sent, nothing raised.
        EXPECT_NO_THROW(nntp.NntpDisconnect());
        EXPECT_EQ(server.received(), plainOpeningBytes + "QUIT\r\n");
    }
}

TEST(Nntp, CloseWithoutNotifyingSendsNothing)
{
    NntpTestServer server;
    server.play(plainOpening);
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    // With false the QUIT is left out: the record ends with the opening.
    nntp.NntpClose(false);
    EXPECT_FALSE(nntp.NntpIsConnected());
    EXPECT_TRUE(server.waitForClose(2s));
    EXPECT_EQ(server.received(), plainOpeningBytes);
}

TEST(Nntp, ServerGoneMeansNotConnectedAndNoQuit)
{
    NntpTestServer server;
    server.play(opening({Answer::drop("211 1 1 1 alt.test\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    nntp.NntpSelectGroup("alt.test");
    // Waits for the server to hang up, so that the next check asks about a connection that has
    // really ended. The client must notice this without a command having failed first.
    EXPECT_TRUE(server.waitForClose(2s));
    EXPECT_FALSE(nntp.NntpIsConnected());
    EXPECT_NO_THROW(nntp.NntpDisconnect());
    EXPECT_EQ(server.received(), plainOpeningBytes + "Group alt.test\r\n");
}

// ---- failures of the connection

TEST(Nntp, CommandsWithoutAConnectionRaiseNotConnected)
{
    TIdNNTP nntp;
    TIdMessage msg;
    std::vector<std::string> lines;
    // This client has neither host nor connection. Each call must stop at the missing connection
    // and raise the same error, whatever it would have sent or read.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"group", [&] { nntp.NntpSelectGroup("alt.test"); }},
        {"overview", [&] { nntp.NntpOverview("1-2", lines); }},
        {"article", [&] { nntp.NntpFetchArticle(msg, 1); }},
        {"command", [&] { nntp.NntpSendCommand("DATE"); }},
        {"quit", [&] { nntp.NntpQuit(); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // ADD_FAILURE lets the loop go on to the remaining calls, where FAIL would leave the
            // test.
            ADD_FAILURE() << name << " raised nothing";
        } catch (const vl::EIdNotConnected& e) {
            EXPECT_STREQ(e.what(), "Not Connected") << name;
        }
    }
}

TEST(Nntp, RefusedPortRaisesTheTransportError)
{
    TIdNNTP nntp;
    // With nobody listening, loopback refuses at once, so the error carries ECONNREFUSED and no
    // time limit is involved.
    prepare(nntp, vl::test::unusedPort());
    int connectedEvents = 0;
    nntp.SetOnConnected([&] { ++connectedEvents; });
    try {
        nntp.NntpConnect();
        FAIL() << "connected";
    } catch (const vl::EIdSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), ECONNREFUSED);
    }
    EXPECT_EQ(connectedEvents, 0);
    EXPECT_FALSE(nntp.NntpIsConnected());
}

struct StallCase
{
    const char* name;
    Answer greeting;
    std::vector<Answer> script;
    bool closedByPeer; // EIdConnClosedGracefully, otherwise EIdTimeout
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenConversation : public testing::TestWithParam<StallCase>
{
};

TEST_P(BrokenConversation, RaisesAConnectionErrorAndCloses)
{
    const StallCase& c = GetParam();
    NntpTestServer server(c.greeting);
    server.play(c.script);
    TIdNNTP nntp;
    prepare(nntp, server.port());
    // The stalling cases wait this limit out in full, so it is cut well below the two seconds of
    // prepare().
    nntp.SetReadTimeout(150ms);
    try {
        // Connecting and the overview share one try block, because some cases break during the
        // greeting or the capabilities and others only in the list.
        nntp.NntpConnect();
        std::vector<std::string> lines;
        nntp.NntpOverview("1-5", lines);
        FAIL() << "no error";
    } catch (const vl::EIdConnClosedGracefully&) {
        EXPECT_TRUE(c.closedByPeer);
    } catch (const vl::EIdTimeout&) {
        EXPECT_FALSE(c.closedByPeer);
    }
    EXPECT_FALSE(nntp.NntpIsConnected());
    // After such an error the client behaves as if it had never been connected; only a new
    // NntpConnect can bring it back.
    EXPECT_THROW(nntp.NntpSelectGroup("alt.test"), vl::EIdNotConnected);
}

// What counts is whether the reply was complete, not how it began: the greeting "20" has no line
// end and runs into the time limit, and "200 rea" followed by a hang-up is a closed connection,
// although both start like a good greeting.
INSTANTIATE_TEST_SUITE_P(
    Nntp, BrokenConversation,
    testing::Values(
        StallCase{"SilentGreeting", Answer::stall(), {}, false},
        StallCase{"GreetingHalfALine", Answer::stall("20"), {}, false},
        StallCase{"StallMidList", Answer::send("200 ready\r\n"),
                  opening({Answer::stall("224 overview\r\n1\tone\r\n2\ttw")}), false},
        StallCase{"DropBeforeGreetingEnds", Answer::drop("200 rea"), {}, true},
        StallCase{"DropMidCapabilities",
                  Answer::send("200 ready\r\n"),
                  {Answer::send("200 reader\r\n"), Answer::drop("101 list\r\nVERSION 2\r\n")},
                  true},
        StallCase{"DropMidList", Answer::send("200 ready\r\n"),
                  opening({Answer::drop("224 overview\r\n1\tone\r\n2\ttwo\r\n")}), true},
        StallCase{"DropInsteadOfReply", Answer::send("200 ready\r\n"), opening({Answer::drop()}),
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the streamed overview

struct StreamCase
{
    const char* name;
    Answer answer;                  // the reply to the overview command
    std::vector<std::string> lines; // as handed to the callback
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamedOverview : public testing::TestWithParam<StreamCase>
{
};

// Each line of each block handed over, appended to lines.
TIdNNTP::BlockHandler appendLinesTo(std::vector<std::string>& lines)
{
    // The strings are copies, so they outlast the block. The vector is held by reference and must
    // live as long as the handler is in use.
    return [&lines](vl::LineBlock& block) {
        for (std::size_t i = 0; i < block.size(); ++i)
            lines.emplace_back(block.line(i));
    };
}

// After the 22 bytes of the status line, this line and its CR LF end one byte before the edge of
// the reader's buffer, so the next line's ".." lies across it.
const std::string fillsTheBuffer =
    "1\t" + std::string(vl::TcpConnection::kBufferSize - 22 - 2 - 1 - 2, 's');

// The handler keeps every block it is handed (as the check's workers do) and reads the lines
// only once the list has ended: the connection never writes into a block it has handed over.
TEST_P(StreamedOverview, HandsTheLinesInBlocksDotUnstuffed)
{
    const StreamCase& c = GetParam();
    NntpTestServer server;
    server.play(opening({c.answer, Answer::send("211 3 1 3 g\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    std::vector<vl::LineBlock> kept;
    // The range also limits how many lines the client accepts, so it is set far above what the
    // longest case sends.
    nntp.NntpForEachOverviewBlock(1, 1000000, [&](vl::LineBlock& block) {
        // An empty list must not call the handler at all, so no block may arrive without lines.
        EXPECT_FALSE(block.empty());
        kept.emplace_back();
        // The swap hands a new, empty block back in exchange, and the connection has to carry on
        // with that one.
        std::swap(kept.back(), block);
    });
    std::vector<std::string> lines;
    for (const vl::LineBlock& block : kept)
        for (std::size_t i = 0; i < block.size(); ++i)
            lines.emplace_back(block.line(i));
    EXPECT_EQ(lines, c.lines);
    // In step afterwards.
    nntp.NntpSelectGroup("g");
    EXPECT_EQ(nntp.GroupHigh(), 3);
    EXPECT_EQ(server.received(), plainOpeningBytes + "XOVER 1-1000000\r\nGroup g\r\n");
}

// Lines "n\tsubject n" up to the bytes given, each as sent and as handed over.
std::pair<std::string, std::vector<std::string>> numberedLines(std::size_t bytes)
{
    std::pair<std::string, std::vector<std::string>> list;
    // Ends with the first line that reaches the size asked for, so the text is at least that long
    // and always closes with a whole line.
    for (int n = 1; list.first.size() < bytes; ++n) {
        // The number of 's' runs from 0 to 299 and starts over, so line ends do not fall at
        // regular distances from the edges of the reader's buffer.
        list.second.push_back(std::to_string(n) + "\tsubject " + std::string(n % 300, 's'));
        list.first += (n % 97 == 0 ? "." : "") + list.second.back() + "\r\n";
        if (n % 97 == 0)
            list.second.back().insert(0, ".");
    }
    return list;
}

// More than three buffers of text, so lines have to be carried across several refills. The first
// member is what the server sends, the second what the handler must receive.
const auto severalBuffers = numberedLines(3 * vl::TcpConnection::kBufferSize + 12345);

// Sent a byte at a time, a read can end anywhere, even between CR and LF or between two dots. In
// the buffer edge case the status line, the long line and its CR LF take up all but one byte,
// which leaves room for just the first of the two dots. The line of 1 << 20 bytes must arrive
// whole, while one of 5 << 20 is refused further down. The text of severalBuffers already ends in
// CR LF, so only the closing dot line is added.
INSTANTIATE_TEST_SUITE_P(
    Nntp, StreamedOverview,
    testing::Values(
        StreamCase{
            "OneByteAtATime",
            Answer::trickled("224 ov\r\n1\tfirst\r\n..2\tdotted\r\n...\r\n\r\n3\tx\r\n.\r\n", 1ms),
            {"1\tfirst", ".2\tdotted", "..", "", "3\tx"}},
        StreamCase{
            "DotsAcrossTheBufferEdge",
            Answer::send("224 overview follows\r\n" + fillsTheBuffer + "\r\n..2\tdot\r\n.\r\n"),
            {fillsTheBuffer, ".2\tdot"}},
        StreamCase{"ALineLongerThanTheBuffer",
                   Answer::send("224 ov\r\n" + std::string(1 << 20, 'l') + "\r\n4\tx\r\n.\r\n"),
                   {std::string(1 << 20, 'l'), "4\tx"}},
        StreamCase{"Empty", Answer::send("224 ov\r\n.\r\n"), {}},
        StreamCase{"SeveralBuffersLong",
                   Answer::send("224 ov\r\n" + severalBuffers.first + ".\r\n"),
                   severalBuffers.second}),
    [](const auto& info) { return std::string(info.param.name); });

// What the server sends after the list is the next reply, and stays for it; also after a list
// of one empty line, which has no bytes of its own.
TEST(Nntp, WhatFollowsTheListStaysForTheNextReply)
{
    struct Case
    {
        const char* name;
        std::string list;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Lines", "1\tone\r\n..2\ttwo\r\n", {"1\tone", ".2\ttwo"}},
        {"AnEmptyLine", "\r\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NntpTestServer server;
        // The end of the list and the next reply go out together, so the client may receive both
        // in one read and must keep what lies behind the dot line.
        server.play(opening({Answer::send("224 ov\r\n" + c.list + ".\r\n211 3 1 3 g\r\n")}));
        TIdNNTP nntp;
        prepare(nntp, server.port());
        nntp.NntpConnect();
        std::vector<std::string> lines;
        nntp.NntpForEachOverviewBlock(1, 2, appendLinesTo(lines));
        EXPECT_EQ(lines, c.lines);
        // No command is sent for this reply. Had its bytes been dropped with the list, this call
        // would run into the read time limit.
        EXPECT_EQ(nntp.NntpReadReply({211}), 211);
        EXPECT_EQ(nntp.LastReplyText(), "3 1 3 g");
    }
}

// A list that breaks off, never ends or holds more than its command can: the reason is raised,
// the connection closed, and only whole lines were handed over.
TEST(Nntp, FaultyListsFailClearlyAndClose)
{
    struct Case
    {
        const char* name;
        Answer answer;
        std::function<void(TIdNNTP&, std::vector<std::string>&)> call;
        const char* reason;
        std::vector<std::string> handed;
    };
    // Both closures take the range by value, as the inner one is stored in a case and called long
    // after each() has returned.
    const auto each = [](std::int64_t first, std::int64_t last) {
        return [=](TIdNNTP& nntp, std::vector<std::string>& lines) {
            nntp.NntpForEachOverviewBlock(first, last, appendLinesTo(lines));
        };
    };
    // Twelve lines and no closing dot. The server then stalls, so a client that does not count
    // lines ends in a timeout, which this test reports as a failure.
    std::string endless = "224 ov\r\n";
    for (int i = 1; i <= 12; ++i)
        endless += std::to_string(i) + "\tx\r\n";
    const Case cases[] = {
        {"ConnectionLostMidLine",
         Answer::drop("224 ov\r\n1\tone\r\n2\ttw"),
         each(1, 5),
         "Connection Closed Gracefully.",
         {"1\tone"}},
        {"LineLongerThanTheLimit",
         Answer::stall("224 ov\r\n" + std::string(5 << 20, 'a')),
         each(1, 5),
         "longer than",
         {}},
        {"MoreLinesThanTheRangeHolds",
         Answer::stall(endless),
         each(3, 12),
         "The server's overview of 3-12 did not end after 10 lines, the most that range holds.",
         {"1\tx", "2\tx", "3\tx", "4\tx", "5\tx", "6\tx", "7\tx", "8\tx", "9\tx", "10\tx"}},
        {"MoreLinesInTheListForm",
         Answer::stall(endless),
         [](TIdNNTP& nntp, std::vector<std::string>& lines) { nntp.NntpOverview("1-2", lines); },
         "did not end after 2 lines",
         {"1\tx", "2\tx"}},
        {"ArticleOverItsSizeLimit",
         Answer::stall("220 1 <a@b>\r\nSubject: big\r\n\r\n" +
                       [] {
                           std::string body;
                           const std::string line(1 << 20, 'b');
                           // With the limit at 64 MiB, n runs from 0 to 64 and gives 65 lines of 1
                           // MiB. Each line is short enough by itself, so it is the size of the
                           // whole article that stops the reading.
                           for (std::size_t n = 0; n <= TIdNNTP::kMaxArticleBytes >> 20; ++n)
                               body += line + "\r\n";
                           return body;
                       }()),
         [](TIdNNTP& nntp, std::vector<std::string>&) {
             TIdMessage msg;
             nntp.NntpFetchArticle(msg, 1);
         },
         "The article is larger than 64 MiB; it was not read.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NntpTestServer server;
        server.play(opening({c.answer}));
        TIdNNTP nntp;
        prepare(nntp, server.port());
        nntp.NntpConnect();
        std::vector<std::string> lines;
        try {
            c.call(nntp, lines);
            ADD_FAILURE() << "no error";
        } catch (const vl::EIdTimeout& e) {
            // Singled out because a timeout closes the connection as well and could otherwise pass
            // for the error wanted here.
            ADD_FAILURE() << "ran into the time limit: " << e.what();
        } catch (const vl::EIdException& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // Lines completed before the fault stay with the caller, but the half line "2\ttw" must
        // not appear.
        EXPECT_EQ(lines, c.handed);
        EXPECT_FALSE(nntp.NntpIsConnected());
    }
}

TEST(Nntp, AnEndlessCapabilityListEndsTheConnect)
{
    NntpTestServer server;
    std::string list = "101 capabilities\r\n";
    // The <= makes 501 lines, one more than the 500 allowed, and no closing dot follows.
    for (std::size_t i = 0; i <= TIdNNTP::kMaxCapabilityLines; ++i)
        list += "X-CAPABILITY-" + std::to_string(i) + "\r\n";
    server.play({Answer::send("200 reader\r\n"), Answer::stall(list)});
    TIdNNTP nntp;
    prepare(nntp, server.port());
    try {
        nntp.NntpConnect();
        FAIL() << "no error";
    } catch (const vl::EIdListTooLong& e) {
        EXPECT_STREQ(e.what(), "The server's capability list did not end within 500 lines.");
    }
    EXPECT_FALSE(nntp.NntpIsConnected());
}

// ---- a server that holds the client: the reply's own time limit and the abort check

TEST(Nntp, ATricklingReplyRunsIntoItsTimeLimit)
{
    NntpTestServer server;
    // 1010 bytes at 20 ms each would take about 20 seconds. No single gap comes near the read
    // limit of 300 ms, so only the limit on the whole reply, 400 ms, can end this.
    server.play(opening({Answer::trickled("224 ov\r\n1\t" + std::string(1000, 's'), 20ms)}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.SetReadTimeout(300ms); // each byte comes well within it
    nntp.SetReplyTimeout(400ms);
    nntp.NntpConnect();
    const auto start = std::chrono::steady_clock::now();
    try {
        nntp.NntpForEachOverviewBlock(1, 2, [](vl::LineBlock&) {});
        FAIL() << "no error";
    } catch (const vl::EIdTimeout& e) {
        EXPECT_STREQ(e.what(), "The server's reply did not complete within its time limit.");
    }
    // Leaves a slow machine some room beyond the 400 ms and is still far below the 20 seconds of
    // the full reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(nntp.NntpIsConnected());
}

TEST(Nntp, TheAbortCheckEndsAWaitEarly)
{
    struct Case
    {
        const char* name;
        Answer answer;
    };
    // The check has to be asked in both situations: while no byte arrives, and while bytes keep
    // arriving and each read succeeds.
    const Case cases[] = {
        {"Silent", Answer::stall("224 ov\r\n1\tx")},
        {"Trickling", Answer::trickled("224 ov\r\n1\t" + std::string(1000, 's'), 20ms)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NntpTestServer server;
        server.play(opening({c.answer, Answer::send("205 bye\r\n")}));
        TIdNNTP nntp;
        prepare(nntp, server.port());
        // Limits this long cannot expire within the test, so nothing but the abort check can end
        // the wait in time.
        nntp.SetReadTimeout(30s);
        nntp.SetReplyTimeout(30s);
        nntp.NntpConnect();
        const auto start = std::chrono::steady_clock::now();
        int asked = 0;
        // Set after connecting, so the opening runs without it. It answers false for the first 300
        // ms and true from then on.
        nntp.SetAbortCheck([&] {
            ++asked;
            return std::chrono::steady_clock::now() - start > 300ms;
        });
        EXPECT_THROW(nntp.NntpForEachOverviewBlock(1, 2, [](vl::LineBlock&) {}), vl::EIdAborted);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // At least one false and one true: the check is repeated during the wait and not asked
        // just once at its start.
        EXPECT_GE(asked, 2);
        EXPECT_FALSE(nntp.NntpIsConnected());
    }
}

// ---- what of a misbehaving server's text reaches an error

TEST(Nntp, AGreeting400FollowedByAHangUpReportsTheServersText)
{
    NntpTestServer server(Answer::drop("400 service temporarily unavailable\r\n"));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    // A 400 greeting does not stop the opening, so the hang-up is met only afterwards. The caller
    // must still get the server's own reason and not a bare connection error.
    const auto error = replyError([&] { nntp.NntpConnect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ReplyCode(), 400);
    EXPECT_EQ(error->ReplyText(), "service temporarily unavailable");
    EXPECT_FALSE(nntp.NntpIsConnected());
}

TEST(Nntp, ANonReplyIsQuotedShortAndCleaned)
{
    NntpTestServer server(
        Answer::send("hello\x01there\x1b[2J" + std::string(3 << 20, 'x') + "\r\n"));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    const auto error = replyError([&] { nntp.NntpConnect(); });
    ASSERT_TRUE(error);
    const std::string text = error->what();
    // The bytes 0x01 and 0x1b each become a question mark, while the printable "[2J" after the
    // second one stays.
    EXPECT_EQ(text.rfind("Invalid reply from the server: hello?there?[2Jxxx", 0), 0u) << text;
    // The line sent is over 3 MiB long, so this bound shows that the quotation is cut; it covers
    // the introduction and the closing dots too.
    EXPECT_LE(text.size(), 150u);
    EXPECT_TRUE(text.ends_with("..."));
    EXPECT_EQ(error->ReplyText(), text);
}

TEST(Nntp, AGroupReplyWithASignedNumberIsRefusedAndChangesNothing)
{
    // A sign is refused even where the value would do, as in "+1". A word such as "many" is
    // treated differently and merely counts as 0.
    for (const char* reply :
         {"211 1 1 -3 alt.test\r\n", "211 -1 1 9 alt.test\r\n", "211 1 +1 9 alt.test\r\n"}) {
        SCOPED_TRACE(reply);
        NntpTestServer server;
        server.play(opening({Answer::send("211 7 2 9 alt.test\r\n"), Answer::send(reply)}));
        TIdNNTP nntp;
        prepare(nntp, server.port());
        nntp.NntpConnect();
        nntp.NntpSelectGroup("alt.test");
        const auto error = replyError([&] { nntp.NntpSelectGroup("alt.test"); });
        ASSERT_TRUE(error);
        EXPECT_NE(std::string(error->what()).find("signed article number"), std::string::npos);
        // No number may be stored before all are checked: in "1 1 -3" the first two are fine by
        // themselves, yet 7 and 2 must remain.
        EXPECT_EQ(nntp.GroupCount(), 7);
        EXPECT_EQ(nntp.GroupLow(), 2);
        EXPECT_EQ(nntp.GroupHigh(), 9);
        EXPECT_TRUE(nntp.NntpIsConnected());
    }
}

TEST(Nntp, ServedGroupBrokenAtAGivenCommand)
{
    vl::test::NewsGroup group("alt.anonymous.messages");
    vl::test::generateOverview(1, 5, "my secret", 3, &group);
    struct Break
    {
        const char* name;
        // Applied after serve(), so the group is served as usual until the chosen command arrives.
        // Connecting and selecting the group therefore still succeed.
        std::function<void(NntpTestServer&)> arm;
        std::function<void(TIdNNTP&)> call;
        bool closedByPeer;
    };
    std::vector<std::string> lines;
    TIdMessage msg;
    const Break breaks[] = {
        {"drop mid-list", [](NntpTestServer& s) { s.dropAt("over", "224 overview\r\n1\tone\r\n"); },
         [&](TIdNNTP& n) { n.NntpOverview("1-5", lines); }, true},
        {"stall in the article",
         [](NntpTestServer& s) { s.stallAt("ARTICLE", "220 2 <2@x>\r\nSubject: a\r\n"); },
         [&](TIdNNTP& n) { n.NntpFetchArticle(msg, 2); }, false},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.name);
        NntpTestServer server;
        server.serve(group);
        b.arm(server);
        TIdNNTP nntp;
        prepare(nntp, server.port());
        // The stall lasts until this limit, and nothing before it needs longer.
        nntp.SetReadTimeout(150ms);
        nntp.NntpConnect();
        nntp.NntpSelectGroup("alt.anonymous.messages");
        EXPECT_EQ(nntp.GroupHigh(), 5);
        try {
            b.call(nntp);
            ADD_FAILURE() << "no error";
        } catch (const vl::EIdConnClosedGracefully&) {
            EXPECT_TRUE(b.closedByPeer);
        } catch (const vl::EIdTimeout&) {
            EXPECT_FALSE(b.closedByPeer);
        }
        EXPECT_FALSE(nntp.NntpIsConnected());
    }
}

TEST(Nntp, LineBreaksInArgumentsAreRefusedAndNeverSent)
{
    NntpTestServer server;
    // The answers go to the two group commands that are sent, to AUTHINFO USER and to QUIT. The
    // calls refused for their arguments use up none, which keeps the script in step.
    server.play(opening({Answer::send("480 auth\r\n"), Answer::send("480 auth\r\n"),
                         Answer::send("381 pass\r\n"), Answer::send("205 bye\r\n")}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    std::vector<std::string> lines;
    // The argument is checked before anything is written, so not even the part in front of the
    // line break reaches the server.
    EXPECT_THROW(nntp.NntpSelectGroup("alt.test\r\nQUIT"), vl::EIdInvalidArgument);
    EXPECT_THROW(nntp.NntpOverview("1-2\nARTICLE 1", lines), vl::EIdInvalidArgument);

    // The group command itself is fine and is sent; the 480 brings the login, which stops at the
    // user name before a byte of it goes out. With the password below, AUTHINFO USER is sent first
    // and only the second line is held back.
    nntp.SetUsername("nym\r\nQUIT");
    EXPECT_THROW(nntp.NntpSelectGroup("alt.one"), vl::EIdInvalidArgument);
    nntp.SetUsername("nym");
    nntp.SetPassword("pw\nQUIT");
    EXPECT_THROW(nntp.NntpSelectGroup("alt.two"), vl::EIdInvalidArgument);
    nntp.NntpDisconnect();
    EXPECT_EQ(server.received(),
              plainOpeningBytes +
                  "Group alt.one\r\nGroup alt.two\r\nAUTHINFO USER nym\r\nQUIT\r\n");
}

TEST(Nntp, ServesAGeneratedGroupOfLargeNumbers)
{
    vl::test::NewsGroup group("alt.anonymous.messages");
    // Twenty articles from 4294967290 end at 4294967309 and so cross 2^32 = 4294967296, where a
    // number cut to 32 bits would start again at 0.
    const auto articles = vl::test::generateOverview(4294967290, 20, "my secret", 7, &group);
    NntpTestServer server;
    server.serve(group);
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    nntp.NntpSelectGroup("alt.anonymous.messages");
    EXPECT_EQ(nntp.GroupLow(), 4294967290);
    EXPECT_EQ(nntp.GroupHigh(), 4294967309);
    std::vector<std::string> lines;
    nntp.NntpOverview("4294967300-4294967309", lines);
    ASSERT_EQ(lines.size(), 10u);
    // The list starts at 4294967300, ten above the first article, hence articles[10].
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "4294967300");
    // Ten digits and a tab put the subject at offset 11. Including the tab that follows shows that
    // the field ends there.
    EXPECT_EQ(lines[0].substr(11, articles[10].subject.size() + 1), articles[10].subject + "\t");
    TIdMessage msg;
    EXPECT_TRUE(nntp.NntpFetchArticle(msg, 4294967300));
    EXPECT_EQ(msg.HeaderValue("Subject"), articles[10].subject);
    EXPECT_FALSE(nntp.NntpFetchArticle(msg, 1));
    nntp.NntpDisconnect();
}

TEST(Nntp, EndlessLineIsRefusedBeforeItTakesAllMemory)
{
    NntpTestServer server;
    // 5 MiB without a line end, after which the server stays silent: a client without a limit on
    // the line would go on collecting and then time out.
    server.play(opening({Answer::stall("224 overview\r\n" + std::string(5 << 20, 'a'))}));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    nntp.NntpConnect();
    std::vector<std::string> lines;
    try {
        nntp.NntpOverview("1-2", lines);
        FAIL() << "no error";
    } catch (const vl::EIdTimeout&) {
        FAIL() << "ran into the time limit instead of the line limit";
    } catch (const vl::EIdSocketError& e) {
        EXPECT_NE(std::string(e.what()).find("longer than"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(nntp.NntpIsConnected());
}

TEST(Nntp, AReplyWithoutACodeEndsTheConnection)
{
    NntpTestServer server(Answer::send("hello there\r\n"));
    TIdNNTP nntp;
    prepare(nntp, server.port());
    // 0 stands for a reply without a code, while -1 would mean that nothing was raised.
    EXPECT_EQ(replyErrorCode([&] { nntp.NntpConnect(); }), 0);
    EXPECT_FALSE(nntp.NntpIsConnected());
    EXPECT_TRUE(server.waitForClose(2s));
    // Not even a QUIT is sent to a peer that does not speak the protocol.
    EXPECT_EQ(server.received(), "");
}

TEST(Nntp, ConnectThatIsNeverAnsweredHitsTheTimeLimit)
{
    // A listener that never accepts, its queue filled: the kernel drops further SYNs, so the next
    // connect waits like one to a dead tunnel.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind() picks a free one and getsockname() below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so connect() returns at once even when the queue is full. The sockets are
        // kept open until the client is done, because closing one could free its place.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(fd);
    }
    TIdNNTP nntp;
    prepare(nntp, ntohs(address.sin_port));
    nntp.SetConnectTimeout(200ms);
    bool timedOut = false;
    try {
        nntp.NntpConnect();
    } catch (const vl::EIdTimeout&) {
        timedOut = true;
    } catch (const vl::EIdException&) {
    }
    // Everything is closed before the skip below, which leaves the test at that point.
    for (const int fd : fillers)
        close(fd);
    close(listener);
    if (!timedOut)
        GTEST_SKIP() << "this kernel completes connects beyond the listen queue";
    EXPECT_FALSE(nntp.NntpIsConnected());
}

} // namespace
