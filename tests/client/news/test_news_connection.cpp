/*
 * Tests the way to a connected news server in three layers: splitting the login and the retry loop
 * on scripted outcomes, the whole start-up step against a fake host, and the client functions
 * against a scripted server. The pause function is replaced in the tests that reach a pause, so
 * waiting times are compared as numbers and no time is spent. The fakes record calls as text in
 * the order they happen, and the start-up tests compare that sequence.
 */
#include "news/news_connection.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "qt_printers.h"
#include "termination.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records every pause instead of waiting.
class RecordedPauses
{
public:
    // The installed function holds a pointer to this object, so the object must stay where it is
    // until the destructor has put the previous function back.
    RecordedPauses()
    {
        previous_ = vl::setPauseFunction([this](int ms) { pauses.push_back(ms); });
    }
    ~RecordedPauses() { vl::setPauseFunction(previous_); }
    std::vector<int> pauses;

private:
    vl::PauseFunction previous_;
};

// The expected halves of one "user:password" text. Without a colon the whole text is the password
// and the user stays empty; further colons belong to the password, so "a:b:c" gives "a" and "b:c".
struct LoginCase
{
    const char* userPass;
    const char* user;
    const char* password;
};

TEST(NewsLogin, SplitsAtTheFirstColon)
{
    for (const LoginCase& c :
         {LoginCase{"joe:secret", "joe", "secret"}, LoginCase{"nocolon", "", "nocolon"},
          LoginCase{":pw", "", "pw"}, LoginCase{"a:b:c", "a", "b:c"}, LoginCase{"joe:", "joe", ""},
          LoginCase{"", "", ""}}) {
        const vl::NewsLogin login = vl::NewsLogin::fromUserPass(QString::fromLatin1(c.userPass));
        EXPECT_EQ(login.user(), QString::fromLatin1(c.user)) << c.userPass;
        EXPECT_EQ(login.password(), QString::fromLatin1(c.password)) << c.userPass;
    }
}

TEST(NewsLogin, TakesAtMost10000PasswordCharacters)
{
    // 12000 characters after the colon are cut to 10000; the user part does not count towards the
    // limit.
    const QString longPass(12000, QLatin1Char('p'));
    EXPECT_EQ(vl::NewsLogin::fromUserPass(QStringLiteral("u:") + longPass).password().size(),
              10000);
}

// A scripted run of the retry loop: each attempt's outcome and each answer in turn.
struct Script
{
    std::vector<bool> attempts;
    std::vector<bool> answers;
    int attemptsMade = 0;
    int questionsAsked = 0;

    // The hooks refer to this Script, which must outlive the loop. at() throws once the list is
    // used up, so an attempt or question beyond the script fails the test.
    vl::ConnectRetryHooks hooks()
    {
        return {[this] { return attempts.at(static_cast<size_t>(attemptsMade++)); },
                [this] { return answers.at(static_cast<size_t>(questionsAsked++)); }};
    }
};

// The pause comes before the first attempt too: three attempts give three pauses, while only the
// two failures lead to a question.
TEST(ConnectRetries, FailuresThenSuccessPauseBeforeEveryAttempt)
{
    RecordedPauses recorded;
    Script s{{false, false, true}, {true, true}};
    EXPECT_EQ(vl::connectWithRetries(3000, s.hooks()), vl::ConnectOutcome::Connected);
    EXPECT_EQ(s.attemptsMade, 3);
    EXPECT_EQ(s.questionsAsked, 2);
    EXPECT_EQ(recorded.pauses, (std::vector<int>{3000, 3000, 3000}));
}

TEST(ConnectRetries, NoAtTheFirstFailureGivesUpAtOnce)
{
    RecordedPauses recorded;
    Script s{{false}, {false}};
    EXPECT_EQ(vl::connectWithRetries(1000, s.hooks()), vl::ConnectOutcome::Declined);
    EXPECT_EQ(s.attemptsMade, 1);
    EXPECT_EQ(recorded.pauses, (std::vector<int>{1000}));
}

// The question is asked even after the sixth failure, where "Yes" no longer brings another
// attempt. The answer only decides the outcome: GaveUp after "Yes", Declined after "No".
TEST(ConnectRetries, SixFailuresEndTheLoopWhateverTheLastAnswer)
{
    for (const bool lastAnswer : {true, false}) {
        RecordedPauses recorded;
        Script s{std::vector<bool>(6, false), {true, true, true, true, true, lastAnswer}};
        EXPECT_EQ(vl::connectWithRetries(2000, s.hooks()),
                  lastAnswer ? vl::ConnectOutcome::GaveUp : vl::ConnectOutcome::Declined);
        EXPECT_EQ(s.attemptsMade, 6);
        EXPECT_EQ(s.questionsAsked, 6);
        EXPECT_EQ(recorded.pauses, std::vector<int>(6, 2000));
    }
}

// The main window and news-server client as the connection step sees them.
class FakeHost : public vl::ConnectionHost
{
public:
    // Outcomes and answers are used up in order, one per call, and at() throws when a test
    // supplied too few.
    std::vector<bool> connects;
    std::vector<bool> answers;
    bool groupOk = true;
    QString connectError;
    QStringList events;
    QString lastUser, lastPassword, lastHost;
    int lastPort = 0;

    bool connectToServer(const QString& host, int port, const vl::NewsLogin& login,
                         QString& error) override
    {
        // Set on success as well, so a test can give a reason once for all attempts.
        error = connectError;
        lastHost = host;
        lastPort = port;
        lastUser = login.user();
        lastPassword = login.password();
        events << QStringLiteral("connect");
        return connects.at(static_cast<size_t>(connectCount_++));
    }
    bool ShowServerHigh(QString& error) override
    {
        events << QStringLiteral("group");
        if (!groupOk)
            error = QStringLiteral("411 no such group");
        return groupOk;
    }
    void showStatus(const QString& text, bool success) override
    {
        events << (success ? QStringLiteral("navy:") : QStringLiteral("red:")) + text;
    }
    void hideStatus() override { events << QStringLiteral("hide"); }
    void notice(const QString& text) override { events << QStringLiteral("notice:") + text; }
    bool askYesNo(const QString& text) override
    {
        events << QStringLiteral("ask:") + text;
        return answers.at(static_cast<size_t>(answerCount_++));
    }
    void TempDisableBtns(bool keepPanel, bool disable) override
    {
        // Two digits, keepPanel and then disable: "buttons:01" means the panel is not kept and the
        // buttons are disabled.
        events << QStringLiteral("buttons:%1%2").arg(int(keepPanel)).arg(int(disable));
    }
    void setStartupFailed() override { events << QStringLiteral("failed"); }
    void workAreaJoinsTabOrder() override { events << QStringLiteral("tab"); }

private:
    int connectCount_ = 0;
    int answerCount_ = 0;
};

// The password part contains a colon, so the start-up tests also cover the split at the first one.
// The pause before each attempt is 1500 ms.
const vl::ConnectionSettings kSettings{QStringLiteral("127.0.0.1"), 1119, true,
                                       QStringLiteral("joe:pw:x"),  1500, {}};

TEST(StartRetrieve, ConnectsSelectsTheGroupAndShowsSuccessInNavy)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = {false, true};
    host.answers = {true};
    EXPECT_TRUE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    EXPECT_EQ(host.events,
              (QStringList{"red:Connecting...", "connect", "ask:C*Connection failed - try again?",
                           "connect", "group", "navy:Connected to server!", "tab", "hide"}));
    // Two attempts with 1500 ms before each, then 1000 ms more on the successful path.
    EXPECT_EQ(recorded.pauses, (std::vector<int>{1500, 1500, 1000}));
    EXPECT_EQ(host.lastHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(host.lastPort, 1119);
    EXPECT_EQ(host.lastUser, QStringLiteral("joe"));
    EXPECT_EQ(host.lastPassword, QStringLiteral("pw:x"));
}

TEST(StartRetrieve, WithoutTheLoginBoxNoCredentialsAreSent)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = {true};
    // The copy still contains "joe:pw:x"; switching useLogin off must be enough to leave both
    // parts empty.
    vl::ConnectionSettings settings = kSettings;
    settings.useLogin = false;
    EXPECT_TRUE(vl::IdNNTP1StartRetrieveRtn(host, settings));
    EXPECT_TRUE(host.lastUser.isEmpty());
    EXPECT_TRUE(host.lastPassword.isEmpty());
}

TEST(StartRetrieve, NoEndsTheStartUpWithoutAFurtherBox)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = {false};
    host.answers = {false};
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    // The user has just answered "No", so the sequence has no "notice:" entry. The start-up is
    // still marked as failed.
    EXPECT_EQ(host.events,
              (QStringList{"red:Connecting...", "connect", "ask:C*Connection failed - try again?",
                           "buttons:01", "hide", "failed"}));
}

TEST(StartRetrieve, TheSixthFailureAnsweredYesPausesAndShowsTheFinalNotice)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = std::vector<bool>(6, false);
    host.answers = std::vector<bool>(6, true);
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    EXPECT_EQ(host.events.count(QStringLiteral("connect")), 6);
    // Only the end of the sequence is compared, since the six rounds of connect and question come
    // before it. Here, unlike after a "No", a notice is shown.
    EXPECT_EQ(host.events.mid(host.events.size() - 5),
              (QStringList{"hide", QStringLiteral("notice:") + vl::kConnectionFailedText,
                           "buttons:01", "hide", "failed"}));
    std::vector<int> expected(6, 1500);
    // After the six regular pauses there is one of 3000 ms that belongs to giving up.
    expected.push_back(3000);
    EXPECT_EQ(recorded.pauses, expected);
}

TEST(StartRetrieve, TheFinalNoticeNamesWhatTheLastAttemptRanInto)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = std::vector<bool>(6, false);
    host.answers = std::vector<bool>(6, true);
    // The fake reports this reason at each attempt, and the final notice must carry it in full.
    host.connectError = QStringLiteral("Connection Closed Gracefully.");
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    EXPECT_TRUE(host.events.contains(
        QStringLiteral("notice:") +
        vl::connectionFailedNotice(QStringLiteral("Connection Closed Gracefully."), {})));
}

TEST(ConnectionNotices, TheDesignedTextThenEachReasonInAParagraphOfItsOwn)
{
    const QString failed = QLatin1String(vl::kConnectionFailedText);
    struct Case
    {
        QString lastError;
        QString stunnel;
        QString notice;
    };
    // An empty reason adds nothing, not even a blank paragraph. Two \r separate the reasons, while
    // the single \r inside the stunnel text stays as it is.
    const Case cases[] = {
        {{}, {}, failed},
        {"501 Syntax error", {}, failed + "\r\rThe last attempt ended with: 501 Syntax error"},
        {{},
         "Stunnel: CERT: Subject checks failed",
         failed + "\r\rStunnel: CERT: Subject checks failed"},
        {"Connection Closed Gracefully.",
         "Stunnel: Rejected by CERT at depth=0: CN=localhost\rSSL_connect: certificate verify "
         "failed",
         failed + "\r\rThe last attempt ended with: Connection Closed Gracefully.\r\rStunnel: "
                  "Rejected by CERT at depth=0: CN=localhost\rSSL_connect: certificate verify "
                  "failed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::connectionFailedNotice(c.lastError, c.stunnel), c.notice);
}

TEST(ConnectionNotices, TheRetryQuestionGivesTheSameReasonsAsTheFinalNotice)
{
    const QString question = QLatin1String(vl::kConnectionRetryText);
    const QString stunnel = QStringLiteral("Stunnel: CERT: Subject checks failed");
    EXPECT_EQ(vl::connectionRetryQuestion({}, {}), question);
    // With both reasons present the last error comes first and the stunnel text second, as in the
    // final notice.
    EXPECT_EQ(vl::connectionRetryQuestion(QStringLiteral("400 too busy"), stunnel),
              question + "\r\rThe last attempt ended with: 400 too busy\r\r" + stunnel);
    EXPECT_EQ(vl::connectionRetryQuestion({}, stunnel), question + "\r\r" + stunnel);
}

TEST(StartRetrieve, AskedToEndDuringThePauseItMakesNoAttemptAndAsksNothing)
{
    FakeHost host;
    // The request to end arrives from inside the first pause, before any attempt. The host has no
    // scripted connects or answers, so trying or asking would throw from at().
    const vl::PauseFunction previous = vl::setPauseFunction([](int) { vl::requestTermination(); });
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    vl::setPauseFunction(previous);
    // The request is global state; left set, it would end the start-up in later tests of the same
    // process.
    vl::clearTerminationRequest();
    EXPECT_EQ(host.events, (QStringList{"red:Connecting...", "buttons:01", "hide", "failed"}));
}

TEST(StartRetrieve, ARefusedGroupEndsTheStartUpAsFailed)
{
    RecordedPauses recorded;
    FakeHost host;
    host.connects = {true};
    host.groupOk = false;
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, kSettings));
    ASSERT_GE(host.events.size(), 3);
    EXPECT_EQ(host.events.last(), QStringLiteral("failed"));
    // value(0) gives an empty string when there is no notice, so a missing one fails the check
    // instead of indexing an empty list.
    EXPECT_TRUE(host.events.filter(QStringLiteral("notice:"))
                    .value(0)
                    .contains(QStringLiteral("411 no such group")));
    EXPECT_FALSE(host.events.contains(QStringLiteral("navy:Connected to server!")));
}

} // namespace

namespace {

// The news-server client against the scripted server.
TEST(NewsServer, ConnectsWithTheLoginSelectsTheGroupAndQuits)
{
    vl::test::NewsGroup group("alt.anonymous.messages");
    group.addArticle(4999, "subject one", "body");
    // This article number needs more than 32 bits; cut to 32 it would become 0, so the check on
    // high shows that the full width is kept all the way from the server's reply.
    group.addArticle(int64_t(1) << 32, "subject two", "body");
    group.requireLogin("joe", "pw:x");
    vl::test::NntpTestServer server;
    server.serve(group);

    vl::TIdNNTP nntp;
    QString error;
    ASSERT_TRUE(vl::connectNewsServer(nntp, QStringLiteral("127.0.0.1"), server.port(),
                                      vl::NewsLogin::fromUserPass(QStringLiteral("joe:pw:x")),
                                      &error))
        << error.toStdString();
    qint64 high = 0;
    ASSERT_TRUE(vl::selectNewsGroup(nntp, QStringLiteral("alt.anonymous.messages"), high, error))
        << error.toStdString();
    EXPECT_EQ(high, int64_t(1) << 32);
    EXPECT_TRUE(vl::disconnectNewsServer(nntp, &error));
    const std::vector<std::string> commands = server.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "AUTHINFO USER joe"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "Group alt.anonymous.messages"),
              commands.end());
    // QUIT must be the last command, which shows that the disconnect ends the session properly
    // instead of just closing the socket.
    EXPECT_EQ(commands.back(), "QUIT");
}

TEST(NewsServer, ARefusedGroupIsAnErrorWithTheServersReply)
{
    vl::test::NntpTestServer server;
    server.serve(vl::test::NewsGroup("alt.anonymous.messages"));
    vl::TIdNNTP nntp;
    ASSERT_TRUE(
        vl::connectNewsServer(nntp, QStringLiteral("127.0.0.1"), server.port(), vl::NewsLogin()));
    // A value the server would not report: finding 7 afterwards shows that a refused group leaves
    // the output untouched.
    qint64 high = 7;
    QString error;
    EXPECT_FALSE(vl::selectNewsGroup(nntp, QStringLiteral("alt.nowhere"), high, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("411"))) << error.toStdString();
    EXPECT_EQ(high, 7);
}

TEST(NewsServer, ALoginAskedForButNotConfiguredIsToldWithWhereToEnterIt)
{
    struct Case
    {
        const char* name;
        QString userPass;
        // Whether the error must end with the text that tells where to enter a login. It is
        // expected when no user name is configured, as with ":secret", and not when a complete
        // login was refused.
        bool hint;
    };
    const Case cases[] = {
        {"no login configured", {}, true},
        {"a login without a user name", QStringLiteral(":secret"), true},
        {"a wrong login: the server's words say it", QStringLiteral("joe:wrong"), false},
    };
    for (const Case& c : cases) {
        vl::test::NewsGroup group("alt.anonymous.messages");
        group.requireLogin("joe", "pw");
        vl::test::NntpTestServer server;
        server.serve(group);
        vl::TIdNNTP nntp;
        QString error;
        // Connecting succeeds even with a wrong or missing login; the refusal appears when the
        // group is selected, so that is where the hint is checked.
        ASSERT_TRUE(vl::connectNewsServer(nntp, QStringLiteral("127.0.0.1"), server.port(),
                                          vl::NewsLogin::fromUserPass(c.userPass), &error))
            << error.toStdString();
        qint64 high = 0;
        EXPECT_FALSE(
            vl::selectNewsGroup(nntp, QStringLiteral("alt.anonymous.messages"), high, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("481 ")))
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(error.endsWith(QStringLiteral("  ") + QLatin1String(vl::kLoginAskedText)), c.hint)
            << c.name << ": " << error.toStdString();
    }
}

// A server that greets with 400 refuses the connection: the question that follows says so, and so
// does the end of the start-up at "No", which shows no box of its own.
TEST(NewsServer, TheRetryQuestionNamesTheServersRefusal)
{
    RecordedPauses recorded;
    // The greeting itself is the refusal, and the server drops the connection after it.
    vl::test::NntpTestServer server(
        {"400 service temporarily unavailable\r\n", vl::test::Answer::Then::Drop, {}, {}});
    server.serve(vl::test::NewsGroup("alt.anonymous.messages"));
    // Keeps the event recording and the scripted answers of FakeHost but makes real connection
    // attempts, so the reason in the question comes from the server's greeting.
    class ServerHost final : public FakeHost
    {
    public:
        bool connectToServer(const QString& host, int port, const vl::NewsLogin& login,
                             QString& error) override
        {
            events << QStringLiteral("connect");
            return vl::connectNewsServer(nntp, host, port, login, &error);
        }
        vl::TIdNNTP nntp;
    } host;
    host.answers = {false};
    vl::ConnectionSettings settings = kSettings;
    settings.port = server.port();
    settings.useLogin = false;
    EXPECT_FALSE(vl::IdNNTP1StartRetrieveRtn(host, settings));
    // The six events are the status, the attempt, the question, the buttons, the hidden status and
    // the failure, which puts the question at index 2.
    ASSERT_EQ(host.events.size(), 6) << host.events.join('|').toStdString();
    EXPECT_EQ(host.events.at(2), QStringLiteral("ask:") +
                                     vl::connectionRetryQuestion(
                                         QStringLiteral("400 service temporarily unavailable"), {}))
        << host.events.at(2).toStdString();
    EXPECT_EQ(host.events.filter(QStringLiteral("notice:")), QStringList());
}

TEST(NewsServer, TheRetryLoopCountsEveryRefusedConnectAsAFailedAttempt)
{
    RecordedPauses recorded;
    vl::TIdNNTP nntp;
    const int port = vl::test::unusedPort();
    int asked = 0;
    const vl::ConnectOutcome outcome = vl::connectWithRetries(
        1000, {[&] {
                   return vl::connectNewsServer(nntp, QStringLiteral("127.0.0.1"), port,
                                                vl::NewsLogin());
               },
               [&] { return ++asked > 0; }});
    EXPECT_EQ(outcome, vl::ConnectOutcome::GaveUp);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(recorded.pauses.size(), 6u);
    EXPECT_TRUE(vl::disconnectNewsServer(nntp)); // closing a closed connection is no error
}

} // namespace
