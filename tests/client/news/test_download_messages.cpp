/*
 * Runs DownloadMessages against a scripted news server: a test fills a group, may wrap its handler
 * so that one article fails, calls run(), and compares the result with what the view, the store,
 * the server's command list and the two files hold afterwards. Client, server, view and store
 * belong to the fixture, so a second run() goes on with the same connection, watermark and grid
 * rows. A handler also stays in force until a test replaces or clears it, and the tests add their
 * articles before they wrap one. RecordingView takes the place of the window and supplies the
 * answers and the cancel request.
 */
#include "errors.h"
#include "file_helpers.h"
#include "news/download_messages.h"
#include "news/hsub.h"
#include "news_test_group.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "received_file_reader.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace vl {
namespace {

// A download view without a window. Its members hold what the run writes (rows, notices, events)
// as well as what it reads back (watermark, caption, answers), so a test sets them before run()
// and checks them after it. Progress and repaint calls are dropped.
class RecordingView : public DownloadView
{
public:
    // The run begins behind this number: with 1000 here, the first article asked for is 1001.
    std::int64_t wm = 0;
    QStringList events;
    QStringList notices;
    QString caption = QStringLiteral("Download Messages");
    QStringList rows; // "number|subject|date"
    bool answerYes = true;
    int asked = 0;
    int cancelAfterTakes = -1; // the cancel request is seen at this call
    int takes = 0;
    bool gridEnabled = true;
    bool decryptOnly = false;

    void setCheckCaption(const QString& c) override { caption = c; }
    void showServerHigh(std::int64_t) override {}
    std::int64_t watermark() const override { return wm; }
    void setWatermark(std::int64_t w) override { wm = w; }
    void saveRunStart(std::int64_t w, std::int64_t high) override
    {
        events << QStringLiteral("saved %1 %2").arg(w).arg(high);
    }
    void showProgress(int, int) override {}
    void setProgress(int) override {}
    void showProgressLabel(const QString&) override {}
    void hideProgress() override {}
    void clearStatusText() override {}
    void showStatus(const QString& text, bool success) override
    {
        // The outcome goes into the event as a colour word, so one comparison covers both the text
        // and the success flag.
        events << QStringLiteral("status %1 %2").arg(success ? "navy" : "red", text);
    }
    void hideStatus() override {}
    void appendWorkAreaLines(const QStringList&) override {}
    void notice(const QString& text) override { notices << text; }
    void processEvents() override {}
    QString runCaption() const override { return caption; }
    // Rows left from an earlier run make the next one ask the re-download question; a test that
    // wants a second run without it clears the rows first.
    bool gridHoldsMessages() const override { return !rows.isEmpty(); }
    bool askYesNo(const QString& text) override
    {
        ++asked;
        // The expectation sits in the fake so that any other question fails the test that caused
        // it.
        EXPECT_EQ(text, kRedownloadQuestion);
        return answerYes;
    }
    void clearGrid() override
    {
        rows.clear();
        events << QStringLiteral("grid cleared");
    }
    void addGridRow(std::int64_t number, QLatin1String subject, QLatin1String date) override
    {
        rows << QStringLiteral("%1|%2|%3").arg(number).arg(subject).arg(date);
    }
    void repaintGrid() override {}
    void setGridEnabled(bool enabled) override { gridEnabled = enabled; }
    // True exactly once, when the count of calls reaches cancelAfterTakes. The count is at least 1
    // here, so the default of -1 cancels nothing. It is not reset between runs of one view.
    bool takeCancelRequest() override { return ++takes == cancelAfterTakes; }
    void closeParamsPanel() override {}
    void endDecryptOnly() override
    {
        decryptOnly = false;
        events << QStringLiteral("decrypt-only ended");
    }
};

using test::hSub;
using test::kDate;
using test::kGroup;
using test::kSecret;

// Builds a tab-separated line in the usual NNTP overview order: number, subject, author, date,
// message id, references (empty here), bytes, lines, Xref. The byte count stays at 3000 while the
// lines vary, so the length limit is tested on the line count alone.
std::string overviewLine(std::int64_t number, const std::string& subject, const std::string& lines)
{
    return std::to_string(number) + "\t" + subject + "\ta@b\t" + kDate + "\t<" +
           std::to_string(number) + "@x>\t\t3000\t" + lines + "\tXref: x";
}

// Each article carries the header subject "x", whatever its overview line says, so a row with the
// expected subject must have taken it from the overview. The empty line ends the headers.
std::string articleText(const std::string& body)
{
    return "Subject: x\r\n\r\n" + body;
}

// The download over the real news-server client and its pipeline against the scripted
// server, with the real hSub test, a fixed clock and pauses that return at once.
class DownloadTest : public ::testing::Test
{
protected:
    // Both files start with content, which shows whether a run appends or overwrites. The pause
    // function is shared beyond this fixture, so the previous one is kept and TearDown puts it
    // back.
    void SetUp() override
    {
        previousPause = setPauseFunction([](int) {});
        settings.logPath = dir.filePath(QStringLiteral("log.txt"));
        settings.receivedPath = dir.filePath(QStringLiteral("ReceivedMsgs.txt"));
        settings.maxMsgLen = 100;
        settings.logFileOn = true;
        settings.saveReceivedOn = true;
        test::writeAll(settings.logPath, "earlier line\r\n");
        test::writeAll(settings.receivedPath, "Msg#: 7:::old\r\nearlier record\r\n");
    }
    void TearDown() override { setPauseFunction(previousPause); }

    // The default body starts with the armour line. In the received-messages file such a body
    // leaves its record line bare, as "Msg#: 1001", where plain text would follow the number on
    // the same line.
    void add(std::int64_t number, const std::string& subject, const std::string& lines,
             const std::string& body = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n"
                                       "-----END PGP MESSAGE-----")
    {
        group.addRaw(number, overviewLine(number, subject, lines), articleText(body));
    }

    // Does one complete download with the fixture's current state. Without a trial the secret
    // subject decides which articles are kept; a trial is used together with settings.decryptOnly.
    DownloadResult run(BodyTrial trial = {})
    {
        // The group's own handler is taken only when no handler is set, and it is then kept for
        // later runs. A test that adds articles between two runs has to clear it first.
        if (!handler)
            handler = group.handler();
        server->serve(handler);
        nntp.SetHost("127.0.0.1");
        nntp.SetPort(server->port());
        nntp.SetReadTimeout(std::chrono::milliseconds(500));
        // A connection that survived the previous run is used again, so replies left unread by
        // that run would disturb this one.
        if (!nntp.NntpIsConnected())
            nntp.NntpConnect();
        NntpDownloadServer downloadServer(
            nntp, [&](QString& error) { return test::selectGroup(nntp, error); }, 3);
        HSubMatcher hSub(QString::fromLatin1(kSecret));
        // Each reading of the clock is one second later than the last, starting at 14:03:01. A
        // first run that completes reads it three times: 14:03:01 opens the log entry, 14:03:02
        // dates the received-messages file and 14:03:03 closes the log entry.
        DownloadMessages download(
            downloadServer, view, store,
            [&](std::string_view subject) { return hSub.matches(subject); }, std::move(trial),
            [this] { return QDateTime(QDate(2026, 12, 21), QTime(14, 3, clockSeconds++)); });
        return download.Run(settings);
    }

    // Keeps the order in which the server got the requests, and includes those it answered with an
    // error, so it shows what was asked for and not what was delivered.
    std::vector<std::string> articleCommands() const
    {
        std::vector<std::string> out;
        for (const std::string& c : server->commands())
            if (c.rfind("ARTICLE", 0) == 0)
                out.push_back(c);
        return out;
    }

    QByteArray logFile() const { return test::readAll(settings.logPath); }
    QByteArray receivedFile() const { return test::readAll(settings.receivedPath); }

    // Members are destroyed in reverse order: the client goes before the server it is connected
    // to, and the directory with both files goes last.
    QTemporaryDir dir;
    std::unique_ptr<test::NntpTestServer> server = std::make_unique<test::NntpTestServer>();
    test::NewsGroup group{kGroup};
    // Empty means that run() takes the group's handler.
    test::Handler handler;
    TIdNNTP nntp;
    RecordingView view;
    DownloadedMessages store;
    DownloadSettings settings;
    PauseFunction previousPause;
    int clockSeconds = 1;
};

QByteArray bytes(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

// One run over every kind of overview line: matching, nearly matching, too long, padded with
// spaces, and matching but gone. Number 1007 does not exist; it is not asked for and does not stop
// the watermark from reaching 1010.
TEST_F(DownloadTest, FetchesEveryArticleWithinTheLimitAndKeepsTheMatches)
{
    view.wm = 1000;
    // One changed character at index 40 keeps the length and the look of an hSub but must break
    // the match.
    std::string nearMiss = hSub(2);
    nearMiss[40] = nearMiss[40] == '0' ? '1' : '0';
    // The store keeps this body unchanged, but the received-messages file does not: "kept:::not"
    // is left out because ":::" stands after its first character, and the quoted armour line is
    // split into "> " and the armour itself.
    add(1001, hSub(1), "20",
        "Hello there\r\n:::1002 forged\r\nkept:::not\r\n> -----BEGIN PGP MESSAGE-----\r\nend");
    add(1002, nearMiss, "20");
    add(1003, hSub(3), "101"); // over the limit: not fetched, told
    add(1004, "plain subject", "500");
    add(1005, hSub(5) + "|x", "20"); // "|" in a subject: just text, 50 characters
    // The spaces around this subject must not prevent the match, and the grid row and the log show
    // it without them.
    add(1006, "  " + hSub(6) + " ", "20",
        "-----BEGIN PGP MESSAGE-----\r\nVersion: 2\r\n\r\nAAAA\r\n-----END PGP MESSAGE-----");
    add(1008, "Re: nothing", "1");
    add(1009, hSub(9), "5"); // gone by the time it is fetched
    // The first line, "1010:::", is left out of the received-messages file, so that record
    // consists of its number line and "last". The store still has both lines.
    add(1010, hSub(10), "5", "1010:::\r\nlast");
    // Only the one request is answered differently; everything else, including the overview, still
    // comes from the group.
    handler = [inner = group.handler()](const std::string& command) {
        if (command == "ARTICLE 1009")
            return test::Answer::send("423 no such article\r\n");
        return inner(command);
    };

    const DownloadResult result = run();

    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.found, 3);
    EXPECT_EQ(view.wm, 1010);
    // 1003 and 1004 are missing because both exceed 100 lines. 1002, 1005 and 1008 are fetched
    // although their subjects do not match: the length decides about the fetch, the subject about
    // keeping the article.
    EXPECT_EQ(articleCommands(), (std::vector<std::string>{
                                     "ARTICLE 1001", "ARTICLE 1002", "ARTICLE 1005", "ARTICLE 1006",
                                     "ARTICLE 1008", "ARTICLE 1009", "ARTICLE 1010"}));
    const QString date = QString::fromStdString(kDate);
    EXPECT_EQ(view.rows, (QStringList{QString::fromStdString("1001|" + hSub(1) + "|") + date,
                                      QString::fromStdString("1006|" + hSub(6) + "|") + date,
                                      QString::fromStdString("1010|" + hSub(10) + "|") + date}));
    // The store counts its messages from 1 in the order they were kept, so 3 is article 1010.
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(
        store.messageText(1),
        "Hello there\r\n:::1002 forged\r\nkept:::not\r\n> -----BEGIN PGP MESSAGE-----\r\nend");
    EXPECT_EQ(store.messageText(3), "1010:::\r\nlast");
    // 1004 is over the limit too, but its subject does not match, so the user is told about 1003
    // alone, by the first seven characters of its subject.
    EXPECT_EQ(view.notices, QStringList{QLatin1String(kTooLargeNoticePrefix) +
                                        QString::fromStdString(hSub(3).substr(0, 7)) + "..."});
    EXPECT_TRUE(view.events.contains("status navy Messages found on server"));
    EXPECT_TRUE(view.events.contains("decrypt-only ended"));
    EXPECT_TRUE(view.gridEnabled);
    EXPECT_EQ(view.caption, "Download Messages");

    const QByteArray d = bytes(kDate);
    // 1009 matched by its subject but has no line here, since a match is logged only for an
    // article that arrived.
    EXPECT_EQ(logFile(), "earlier line\r\n"
                         "14:03:01 12/21/2026 'Download Messages' pressed.\r\n"
                         "  Water Mark: Server WM: 1010, Local WM: 1000\r\n"
                         "  Msg# = 1001, Subject = " +
                             bytes(hSub(1)) + ", Date = " + d +
                             "\r\n"
                             "  User defined message length too large and skipped: Msg# = 1003, "
                             "Subject = " +
                             bytes(hSub(3)) +
                             ", Lines = 101\r\n"
                             "  Msg# = 1006, Subject = " +
                             bytes(hSub(6)) + ", Date = " + d +
                             "\r\n"
                             "  Msg# = 1010, Subject = " +
                             bytes(hSub(10)) + ", Date = " + d +
                             "\r\n"
                             "  Messages found on server\r\n"
                             "14:03:03 12/21/2026 'Download Messages' ended.\r\n"
                             "\r\n");
    // The earlier records stay as they were; a body can neither forge a record nor drop one.
    EXPECT_EQ(receivedFile(), "Msg#: 7:::old\r\nearlier record\r\n"
                              "Download date: 12/21/2026 14:03:02\r\n"
                              "Msg#: 1001Hello there\r\n"
                              ":::1002 forged\r\n"
                              "> \r\n"
                              "-----BEGIN PGP MESSAGE-----\r\n"
                              "end\r\n"
                              "Msg#: 1006\r\n"
                              "-----BEGIN PGP MESSAGE-----\r\n"
                              "Version: 2\r\n"
                              "\r\n"
                              "AAAA\r\n"
                              "-----END PGP MESSAGE-----\r\n"
                              "Msg#: 1010\r\n"
                              "last\r\n");
}

// The download date is written even with no record to follow it, and finding nothing is shown in
// red although the run counts as completed.
TEST_F(DownloadTest, ACompletedRunWithoutMatchesStillDatesTheReceivedFile)
{
    view.wm = 1000;
    add(1001, "plain", "5");
    const DownloadResult result = run();
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(view.events.contains("status red No messages found on server"));
    EXPECT_EQ(receivedFile(), "Msg#: 7:::old\r\nearlier record\r\n"
                              "Download date: 12/21/2026 14:03:02\r\n");
    EXPECT_TRUE(logFile().contains("  No messages found on server\r\n"));
}

// A cancel after k lines keeps the rows found so far, puts the watermark back, leaves the
// received-messages file alone and the connection in step for the next run.
TEST_F(DownloadTest, ACancelKeepsTheRowsAndPutsTheWatermarkBack)
{
    view.wm = 1000;
    // Matches fall on k = 1, 5, 9, 13 and 17, which makes five in the whole range and two before
    // the seventh line.
    for (int k = 1; k <= 20; ++k)
        add(1000 + k, k % 4 == 1 ? hSub(std::uint8_t(k)) : "x" + std::to_string(k), "5");
    view.cancelAfterTakes = 7; // at the seventh line
    const DownloadResult result = run();
    EXPECT_TRUE(result.canceled);
    EXPECT_EQ(view.rows.size(), 2); // 1001 and 1005
    EXPECT_EQ(view.wm, 1000);
    EXPECT_TRUE(view.events.contains("status navy Download canceled"));
    EXPECT_FALSE(view.events.contains("decrypt-only ended"));
    EXPECT_EQ(receivedFile(), "Msg#: 7:::old\r\nearlier record\r\n");
    EXPECT_TRUE(logFile().endsWith(" Download canceled\r\n\r\n"));
    EXPECT_TRUE(view.gridEnabled);

    // The next run examines the range again, after the re-download question.
    view.cancelAfterTakes = -1;
    // The two rows left by the canceled run trigger the question, and "Yes" clears them. Without
    // that the grid would end with seven rows instead of five.
    const DownloadResult again = run();
    EXPECT_TRUE(again.completed);
    EXPECT_EQ(view.asked, 1);
    EXPECT_EQ(again.found, 5);
    EXPECT_EQ(view.rows.size(), 5);
}

TEST_F(DownloadTest, ALostConnectionLeavesTheWatermarkAtTheLastArticleExamined)
{
    view.wm = 1000;
    for (int k = 1; k <= 12; ++k)
        add(1000 + k, k % 3 == 1 ? hSub(std::uint8_t(k)) : "x", "5");
    // The connection breaks inside the headers of 1008, after a good status line, so the article
    // has begun but is not complete and must not count as examined.
    server->dropAt("ARTICLE 1008", "220 1008 <x>\r\nSubject: x\r\n");
    const DownloadResult result = run();
    EXPECT_FALSE(result.completed);
    // Unlike a cancel, a failure keeps the progress made: 1001 to 1007 are done, and the next run
    // would begin at 1008.
    EXPECT_EQ(view.wm, 1007);
    EXPECT_EQ(result.watermark, 1007);
    EXPECT_EQ(view.rows.size(), 3); // 1001, 1004, 1007
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].startsWith(kDownloadFailedPrefix));
    EXPECT_EQ(view.caption, "Download Messages");
    EXPECT_TRUE(view.gridEnabled);
    EXPECT_FALSE(view.events.contains("decrypt-only ended"));
    // What was found is recorded: the watermark has moved past it.
    const QByteArray received = receivedFile();
    EXPECT_TRUE(received.contains("Msg#: 1001\r\n"));
    EXPECT_TRUE(received.contains("Msg#: 1007\r\n"));
    EXPECT_TRUE(logFile().contains(" Download failed: "));
}

// A refused request part-way ends the run there; the replies already on their way are read, so
// the connection answers its next command in step.
TEST_F(DownloadTest, ARefusedRequestEndsTheRunAndLeavesTheConnectionInStep)
{
    view.wm = 1000;
    for (int k = 1; k <= 12; ++k)
        add(1000 + k, "x", "5");
    // A 503 is no "missing article" reply such as 423 or 430, which a run skips; it ends the run
    // with the watermark at 1003.
    handler = [inner = group.handler()](const std::string& command) {
        if (command == "ARTICLE 1004")
            return test::Answer::send("503 program fault\r\n");
        return inner(command);
    };
    const DownloadResult result = run();
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(view.wm, 1003);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains("503 program fault"));
    // A reply left over from the run would be read as the answer to this request, so fetching 1012
    // on the same connection shows whether the client is still in step.
    TIdMessage msg;
    ASSERT_TRUE(nntp.NntpFetchArticle(msg, 1012));
    EXPECT_EQ(msg.HeaderValue("Subject"), "x");
}

TEST_F(DownloadTest, TheRedownloadQuestion)
{
    add(1001, hSub(1), "5");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // A fresh view for each answer sets the question count back to 0 and puts the old row back
        // after a round that cleared it.
        view = RecordingView();
        view.rows << "999|old|date";
        view.answerYes = yes;
        view.wm = 1001; // nothing new
        const DownloadResult result = run();
        EXPECT_EQ(view.asked, 1);
        EXPECT_EQ(result.declined, !yes);
        EXPECT_EQ(result.nothingNew, yes);
        EXPECT_EQ(view.rows.isEmpty(), yes); // "Yes" empties the grid even when nothing is new
        EXPECT_EQ(view.caption, "Download Messages");
        // Neither answer gets as far as writing: both files still hold just what SetUp put there.
        EXPECT_EQ(logFile(), "earlier line\r\n");
        EXPECT_EQ(receivedFile(), "Msg#: 7:::old\r\nearlier record\r\n");
    }
    EXPECT_TRUE(articleCommands().empty());
}

// In decrypt-only mode the trial decides, on the body of the article just fetched; a missing
// article and one over the limit are never tried, so no other body stands in for them.
TEST_F(DownloadTest, DecryptOnlyTriesEachFetchedBodyOfAnHSubLengthSubject)
{
    settings.decryptOnly = true;
    view.wm = 1000;
    // As long as an hSub but not one, since "z" is no hex digit. In this mode the length alone
    // makes an article a candidate.
    const std::string other48(48, 'z');
    add(1001, other48, "5", "for me");
    add(1002, other48, "5", "not for me");
    add(1003, other48, "500", "for me too, but too large");
    add(1004, other48, "5", "gone");
    add(1005, "short", "5", "for me, but the subject is short");
    handler = [inner = group.handler()](const std::string& command) {
        if (command == "ARTICLE 1004")
            return test::Answer::send("423 no such article\r\n");
        return inner(command);
    };
    QStringList tried;
    // The error stays empty here, so false means "not for me" and the run goes on to the next
    // article.
    const DownloadResult result = run([&](const TIdMessage& article, QString&) {
        tried << QString::fromStdString(article.BodyText());
        return QString::fromStdString(article.BodyText()).startsWith("for me");
    });
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(tried, (QStringList{"for me\r\n", "not for me\r\n"}));
    EXPECT_EQ(view.rows, QStringList{QString::fromStdString("1001|" + other48 + "|" + kDate)});
    // The notice about a message over the limit is not given in this mode, although 1003 is too
    // long.
    EXPECT_TRUE(view.notices.isEmpty());
    EXPECT_TRUE(view.events.contains("decrypt-only ended"));
}

// The received-messages file over two downloads: what it held before stays byte for byte, and
// every body comes back from it as it was downloaded, whatever lines it holds.
TEST_F(DownloadTest, TheReceivedFileKeepsItsEarlierContentAndGivesEveryBodyBack)
{
    // The lone \xe9 byte is not valid UTF-8, so reading the file as text and writing it back would
    // change it. The trailing empty line would be lost by any trimming.
    const QByteArray earlier = "Msg#: 7:::old\r\nearlier record caf\xe9\r\n:::a:::\r\n\r\n";
    test::writeAll(settings.receivedPath, earlier);
    // The bodies hold lines that look like the file's own record and date lines, and a first line
    // starting with digits. A literal is split after \x9f because a hex escape would otherwise
    // take the following "e" as a further digit.
    const std::vector<std::string> bodies{
        "42 apples\r\nMsg#: 99\r\n>Download date: 01/01/2026 00:00:00\r\nend",
        "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n=abcd\r\n-----END PGP MESSAGE-----",
        "> quoted\r\nGr\xc3\xbc\xc3\x9f"
        "e, caf\xe9\r\nMsg#: 1002"};
    add(1001, hSub(1), "5", bodies[0]);
    add(1002, hSub(2), "5", bodies[1]);
    view.wm = 1000;
    ASSERT_TRUE(run().completed);
    const QByteArray afterFirst = receivedFile();
    add(1003, hSub(3), "5", bodies[2]);
    handler = {}; // the group as it is now
    view.rows.clear();
    // Starting behind 1002, the second run adds only 1003. The rows were cleared just before, so
    // no question is asked.
    view.wm = 1002;
    ASSERT_TRUE(run().completed);

    const QByteArray file = receivedFile();
    ASSERT_TRUE(file.startsWith(afterFirst));
    ASSERT_TRUE(file.startsWith(earlier));
    // The earlier content has a record line of its own, so the reader gets only what the two runs
    // added.
    const std::vector<test::ReceivedRecord> back =
        test::readReceivedRecords(file.mid(earlier.size()));
    ASSERT_EQ(back.size(), 3u) << file.toStdString();
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].number, 1001 + std::int64_t(i));
        // A body comes back with a line end after its last line, which the text given to add()
        // does not have.
        EXPECT_EQ(back[i].body, bytes(bodies[i] + "\r\n"));
    }
}

// leafnode answers 430 to "ARTICLE <number>" for an article that went between the overview and
// the fetch, and keeps answering so on the same connection: it is skipped as a 423 is, and
// the articles after it are fetched and kept.
TEST_F(DownloadTest, A430ForAnArticleNumberIsAMissingArticleAndTheRunGoesOn)
{
    view.wm = 1000;
    add(1001, hSub(1), "5", "first");
    add(1002, hSub(2), "5", "gone");
    add(1003, hSub(3), "5", "third");
    handler = [inner = group.handler()](const std::string& command) {
        if (command == "ARTICLE 1002")
            return test::Answer::send("430 No such article: 1002\r\n");
        return inner(command);
    };
    // The second round repeats the range on the same connection, which works only if the 430 left
    // no reply unread.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view.rows.clear();
        view.wm = 1000;
        const DownloadResult result = run();
        EXPECT_TRUE(result.completed);
        EXPECT_TRUE(view.notices.isEmpty()) << view.notices.join('\n').toStdString();
        EXPECT_EQ(result.found, 2);
        EXPECT_EQ(view.wm, 1003);
        // Two messages after the second round as well, not four: a run does not add to what the
        // store held from the one before.
        ASSERT_EQ(store.size(), 2u);
        EXPECT_EQ(store.messageText(1), "first");
        EXPECT_EQ(store.messageText(2), "third");
    }
    EXPECT_EQ(server->connections(), 1);
}

TEST_F(DownloadTest, ATrialThatCannotWriteItsFilesEndsTheDownload)
{
    settings.decryptOnly = true;
    view.wm = 1000;
    add(1001, std::string(48, 'z'), "5");
    add(1002, std::string(48, 'y'), "5");
    // False together with an error text means that the trial itself failed, not that the message
    // is for someone else. It ends the run, and the watermark stays at 1000 so that 1001 is
    // examined again.
    const DownloadResult result = run([](const TIdMessage&, QString& error) {
        error = QStringLiteral("Could not write encrypt.txt.gpg");
        return false;
    });
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(view.wm, 1000);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains("encrypt.txt.gpg"));
}

} // namespace
} // namespace vl
