/*
 * Runs CheckForMessages one header check at a time, with the server, window, clock, pauses and
 * subject matcher under the test's control. FakeServer answers from preset fields and notes what
 * it was asked; RecordingView turns window calls into a list of texts, so one comparison covers
 * both content and order. The log is a real file in a temporary folder. A test fills in server,
 * view and settings, calls run(), and then inspects the result, the recordings and the log.
 */
#include "check_messages.h"
#include "pause.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace vl {
namespace {

// Serves a fixed overview and selects the group as the watermark rule would.
class FakeServer : public CheckServer
{
public:
    std::int64_t high = 0;
    std::vector<std::string> lines;
    Overview answer = Overview::Lines;
    bool selectFails = false;
    // Lets a test prove that a check ended without asking for the overview at all.
    int overviewRequests = 0;
    std::string lastRange;

    bool ShowServerHigh(QString& error) override
    {
        if (selectFails)
            error = QStringLiteral("Connection Closed Gracefully.");
        return !selectFails;
    }
    std::int64_t serverHigh() const override { return high; }
    Overview overview(std::int64_t first, std::int64_t last, std::vector<std::string>& out,
                      QString& error) override
    {
        ++overviewRequests;
        lastRange = std::to_string(first) + "-" + std::to_string(last);
        // The third answer, NoArticles, leaves both the error and the output untouched, so the
        // code under test has to go by the return value.
        if (answer == Overview::Failed)
            error = QStringLiteral("Read timed out.");
        else if (answer == Overview::Lines)
            out.insert(out.end(), lines.begin(), lines.end());
        return answer;
    }
};

class RecordingView : public CheckView
{
public:
    std::int64_t wm = 0;
    QStringList events;
    QStringList workArea;
    QStringList notices;
    QString caption = QStringLiteral("Check for Messages");
    int paints = 0;

    void setCheckCaption(const QString& c) override
    {
        caption = c;
        events << "caption " + c;
    }
    void showServerHigh(std::int64_t high) override
    {
        events << QStringLiteral("SvrHigh: %1").arg(high);
    }
    std::int64_t watermark() const override { return wm; }
    void setWatermark(std::int64_t w) override
    {
        // The value is stored as well as recorded, so watermark() returns the new mark from then
        // on.
        wm = w;
        events << QStringLiteral("Last WM: %1").arg(w);
    }
    void saveRunStart(std::int64_t w, std::int64_t high) override
    {
        events << QStringLiteral("saved %1 %2").arg(w).arg(high);
    }
    void showProgress(int value, int maximum) override
    {
        events << QStringLiteral("bar %1 of %2").arg(value).arg(maximum);
    }
    // Counted but kept out of events: the number of paints depends on the clock, which would make
    // exact comparisons of the event list unstable.
    void setProgress(int) override { ++paints; }
    void showProgressLabel(const QString& text) override
    {
        // Other label texts are dropped, so the event lists hold just the label that announces the
        // retrieval.
        if (text == QLatin1String(kRetrievingHeaders))
            events << "label " + text;
    }
    void hideProgress() override { events << QStringLiteral("bar hidden"); }
    void clearStatusText() override {}
    void showStatus(const QString& text, bool success) override
    {
        events << QStringLiteral("status %1 %2").arg(success ? "navy" : "red", text);
    }
    void hideStatus() override { events << QStringLiteral("status hidden"); }
    // Appends, so text present before a check must still be in front afterwards.
    void appendWorkAreaLines(const QStringList& lines) override { workArea << lines; }
    void notice(const QString& text) override { notices << text; }
    void processEvents() override {}
};

// Subjects the test treats as addressed to the user.
const std::string kMatchA(48, 'a');
const std::string kMatchB(48, 'b');
const std::string kMatchC(48, 'c');

// Builds one tab-separated overview line: number, subject, sender, date, message id, references,
// size and line count. The references are left empty, hence the two tabs in a row. Without
// fieldAfterLines the line count ends the line, so a parser cannot count on a tab after it.
std::string overviewLine(std::int64_t number, const std::string& subject, const std::string& from,
                         const std::string& lines, bool fieldAfterLines)
{
    std::string line = std::to_string(number) + "\t" + subject + "\t" + from +
                       "\tMon, 21 Dec 2026 10:00:00 +0000\t<" + std::to_string(number) +
                       "@x>\t\t3000\t" + lines;
    if (fieldAfterLines)
        line += "\tXref: news alt.anonymous.messages:" + std::to_string(number);
    return line;
}

class CheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pauses are noted instead of waited for, which keeps the tests fast and lets them check
        // the lengths. The hook outlives the fixture and the lambda holds this, so TearDown must
        // put the previous function back.
        previousPause = setPauseFunction([this](int ms) { pauses.push_back(ms); });
        settings.logPath = dir.filePath(QStringLiteral("log.txt"));
        // The limit is inclusive: a body of 100 lines is listed, one of 101 is skipped.
        settings.maxMsgLen = 100;
        settings.logFileOn = true;
        QFile log(settings.logPath);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // Existing content, so that the tests can tell appending from overwriting, and an
        // untouched log from an emptied one.
        log.write("earlier line\r\n");
    }
    void TearDown() override { setPauseFunction(previousPause); }

    CheckResult run(PaintThrottle::Clock paintClock = std::chrono::steady_clock::now)
    {
        CheckForMessages check(
            server, view,
            [](std::string_view s) {
                // Whole-subject comparison, so a match with extra characters inside the subject
                // does not count. The transparent std::less<> lets find take the string_view
                // without building a string.
                static const std::set<std::string, std::less<>> matches{kMatchA, kMatchB, kMatchC};
                return matches.find(s) != matches.end();
            },
            [this] { return QDateTime(QDate(2026, 12, 21), QTime(14, 3, clockSeconds++)); },
            std::move(paintClock));
        return check.CheckHeadersOnly(settings);
    }

    QByteArray logFile() const
    {
        QFile file(settings.logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    FakeServer server;
    RecordingView view;
    CheckSettings settings;
    std::vector<int> pauses;
    PauseFunction previousPause;
    int clockSeconds = 1;
};

TEST_F(CheckTest, ListsMatchesAndSkippedMatchesAndLogsThemByteForByte)
{
    view.workArea << "text already there";
    // With the watermark at 1000 the first article wanted is 1001, so the request must cover 1001
    // to 1010.
    server.high = 1010;
    view.wm = 1000;
    server.lines = {
        overviewLine(1001, kMatchA, "a@b", "20", true),
        overviewLine(1002, std::string(47, 'a'), "a@b", "20", true),   // near miss
        overviewLine(1003, kMatchB, "a@b", "101", true),               // one line over: skipped
        overviewLine(1004, "plain subject", "a@b", "500", true),       // over, no match: no trace
        overviewLine(1005, "  " + kMatchC + " ", "a@b", "500", false), // no field after lines
        overviewLine(1006, kMatchA + "|x", "a@b", "20", true),         // "|" inside a subject
        overviewLine(1007, kMatchB, "Nym | Anon <n@x>", "100", true),  // equal to the limit
    };

    const CheckResult result = run();

    EXPECT_TRUE(result.completed);
    // 1001, 1005 and 1007. The oversized match 1003 is listed and logged but not counted; 1005
    // counts because the blanks around its subject are trimmed.
    EXPECT_EQ(result.found, 3);
    EXPECT_EQ(server.lastRange, "1001-1010");
    EXPECT_EQ(view.workArea,
              (QStringList{"text already there", "1001", "1003 - Message skipped, body too large!",
                           "1005", "1007"}));
    // The second bar runs to 1010 - 1000 = 10, the width of the range, although the server returns
    // seven lines. The mark and the server's high are saved before the headers are retrieved.
    EXPECT_EQ(view.events,
              (QStringList{"caption Checking...", "SvrHigh: 1010", "saved 1000 1010",
                           "bar 0 of 100", "label Retrieving headers...", "bar 0 of 10",
                           "bar hidden", "status navy 3 Headers found on server", "status hidden",
                           "caption Check for Messages"}));
    EXPECT_EQ(view.notices, QStringList{kSkippedMatchNotice});
    EXPECT_EQ(view.wm, 1000); // found: the watermark stays
    const QByteArray date = "Mon, 21 Dec 2026 10:00:00 +0000";
    // The two clock readings stamp the first and last entries. Article dates are copied as the
    // server sent them, and a blank line closes the block.
    EXPECT_EQ(logFile(), "earlier line\r\n"
                         "14:03:01 12/21/2026 'Check for Messages' pressed.\r\n"
                         "  Water Mark: Server WM: 1010, Local WM: 1000\r\n"
                         "  Msg# = 1001, Subject = " +
                             QByteArray(kMatchA.c_str()) + ", Date = " + date +
                             "\r\n"
                             "  Message too large - skipped: Msg# = 1003, Subject = " +
                             QByteArray(kMatchB.c_str()) +
                             ", Lines = 101\r\n"
                             "  Msg# = 1005, Subject = " +
                             QByteArray(kMatchC.c_str()) + ", Date = " + date +
                             "\r\n"
                             "  Msg# = 1007, Subject = " +
                             QByteArray(kMatchB.c_str()) + ", Date = " + date +
                             "\r\n"
                             "14:03:02 12/21/2026 'Check for Messages' ended.\r\n"
                             "\r\n");
}

// Every line is examined, but the progress is painted about 30 times a second.
TEST_F(CheckTest, PaintsTheProgressAtMostAboutThirtyTimesASecond)
{
    constexpr int kLines = 3000;
    server.high = 100000 + kLines;
    view.wm = 100000;
    for (int i = 1; i <= kLines; ++i)
        server.lines.push_back(
            overviewLine(100000 + i, i % 1000 == 0 ? kMatchA : "x", "a@b", "5", true));
    // One millisecond per line: three seconds in all.
    auto now = std::chrono::steady_clock::time_point();
    const CheckResult result = run([&now] { return now += std::chrono::milliseconds(1); });
    EXPECT_EQ(result.found, 3);
    EXPECT_EQ(view.workArea, (QStringList{"101000", "102000", "103000"}));
    // Three seconds at about thirty paints a second make 90. The margin of five either way allows
    // for rounding the interval and for a paint at the start or end.
    EXPECT_GE(view.paints, 85);
    EXPECT_LE(view.paints, 95);
}

TEST_F(CheckTest, NothingFoundResetsTheWatermarkOnlyWhenAskedTo)
{
    // Both rounds share one fixture, so the mark, the lines and the events are set afresh;
    // otherwise the first round's events could satisfy the second.
    for (const bool reset : {false, true}) {
        server.high = 2000;
        view.wm = 1990;
        server.lines = {overviewLine(1995, "plain", "a@b", "5", true)};
        settings.resetWatermarkIfNothing = reset;
        view.events.clear();
        const CheckResult result = run();
        EXPECT_EQ(result.found, 0);
        EXPECT_TRUE(view.events.contains("status red No headers found on server"));
        // With the reset on, the mark jumps to the server's high, 2000, and not to 1995, the last
        // article examined.
        EXPECT_EQ(view.wm, reset ? 2000 : 1990);
        EXPECT_EQ(view.events.contains("Last WM: 2000"), reset);
    }
}

TEST_F(CheckTest, NoArticlesLeftInTheRangeIsNothingFound)
{
    server.high = 2000;
    view.wm = 1990;
    // The server has a higher mark but no articles in 1991 to 2000. This is an ordinary empty
    // result: no notice appears, the mark may still be reset and the log gets its closing entry.
    server.answer = CheckServer::Overview::NoArticles;
    settings.resetWatermarkIfNothing = true;
    const CheckResult result = run();
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(view.notices.isEmpty());
    EXPECT_TRUE(view.events.contains("status red No headers found on server"));
    EXPECT_EQ(view.wm, 2000);
    EXPECT_TRUE(logFile().endsWith("'Check for Messages' ended.\r\n\r\n"));
}

TEST_F(CheckTest, NothingNewNeitherAsksTheServerNorTouchesTheLog)
{
    server.high = 1000;
    // Equal marks leave an empty range, so the check takes its short path: no overview request, no
    // saveRunStart and no log entry.
    view.wm = 1000;
    const CheckResult result = run();
    EXPECT_TRUE(result.nothingNew);
    EXPECT_EQ(server.overviewRequests, 0);
    EXPECT_EQ(logFile(), "earlier line\r\n");
    EXPECT_EQ(view.events, (QStringList{"caption Checking...", "SvrHigh: 1000", "bar 0 of 100",
                                        "bar hidden", "status red No headers found on server",
                                        "status hidden", "caption Check for Messages"}));
    // A bar of 100 has 101 positions counting 0, with a pause of 3 ms for each. The final pause of
    // 3000 ms leaves the status readable before it is hidden.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 3), 101);
    EXPECT_EQ(pauses.back(), 3000);
}

TEST_F(CheckTest, WithoutLogFileOnTheLogIsNotChanged)
{
    settings.logFileOn = false;
    server.high = 1002;
    view.wm = 1000;
    server.lines = {overviewLine(1001, kMatchA, "a@b", "5", true)};
    // The match is still found; the setting affects the log alone.
    EXPECT_EQ(run().found, 1);
    EXPECT_EQ(logFile(), "earlier line\r\n");
}

// A failure part-way shows a notice and gives the window back; the watermark stays, the log is
// left as it was, and what was found before the failure stays in the work area.
TEST_F(CheckTest, FailuresEndTheCheckWithANotice)
{
    struct Case
    {
        const char* name;
        bool selectFails;
        CheckServer::Overview answer;
        std::vector<std::string> lines;
        const char* reason;
    };
    // The third case fails on its second line, after 1001 has been accepted, and so covers a
    // failure with results already shown.
    const Case cases[] = {
        {"GroupSelection", true, CheckServer::Overview::Lines, {}, "Connection Closed"},
        {"Overview", false, CheckServer::Overview::Failed, {}, "Read timed out."},
        {"BadNumber",
         false,
         CheckServer::Overview::Lines,
         {overviewLine(1001, kMatchA, "a@b", "5", true), ".1002\tx\ty\tz"},
         "without an article number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.high = 1010;
        view.wm = 1000;
        view.workArea.clear();
        view.notices.clear();
        view.events.clear();
        // The cases share one server and view, so each one sets all three inputs, or the failure
        // of the case before would carry over.
        server.selectFails = c.selectFails;
        server.answer = c.answer;
        server.lines = c.lines;
        const CheckResult result = run();
        EXPECT_FALSE(result.completed);
        // Fatal, because the next lines index the first notice.
        ASSERT_EQ(view.notices.size(), 1);
        EXPECT_TRUE(view.notices[0].startsWith(kCheckFailedPrefix));
        EXPECT_TRUE(view.notices[0].contains(c.reason)) << view.notices[0].toStdString();
        EXPECT_EQ(view.caption, "Check for Messages");
        EXPECT_TRUE(view.events.contains("status hidden"));
        EXPECT_EQ(view.wm, 1000);
        // In the third case this holds even though the match 1001 has already reached the work
        // area.
        EXPECT_EQ(logFile(), "earlier line\r\n");
        EXPECT_EQ(view.workArea, c.lines.empty() ? QStringList() : QStringList{"1001"});
    }
}

TEST_F(CheckTest, AnUnreadableLogEndsTheCheckBeforeTheServerIsAsked)
{
    QFile::remove(settings.logPath);
    // A folder in the log's place makes opening it fail for any user, including root, whom file
    // permissions would not stop.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("log.txt")));
    server.high = 1010;
    view.wm = 1000;
    EXPECT_FALSE(run().completed);
    // The log problem has to surface before the overview request, so no headers are fetched for a
    // check that cannot be logged.
    EXPECT_EQ(server.overviewRequests, 0);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains(settings.logPath));
}

} // namespace
} // namespace vl
