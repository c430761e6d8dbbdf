/*
 * Tests the check for messages at two levels: CheckTest joins CheckForMessages to the real news
 * client, a scripted server and a recording view, and CheckOnForm presses the button of the real
 * window. A test fills a group with overview lines, sets the watermark and starts the check, which
 * selects the group, asks for the overview above the watermark, tests the subjects and reports
 * matches to the work area and the log. The tests then compare the order of the reports, the
 * watermark and the bytes of the log file. The clocks are replaced so that logged times are exact.
 */
#include "close_signals.h"
#include "errors.h"
#include "file_helpers.h"
#include "form_fixture.h"
#include "news/check_messages.h"
#include "news/hsub.h"
#include "news_test_group.h"
#include "nntp.h"
#include "nntp_test_server.h"
#include "pause.h"
#include "silent_abort.h"
#include "ui/check_messages_wiring.h"
#include "ui/window_lifecycle.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>
#include <unistd.h>

namespace vl {
namespace {

// Turns the calls of the check into strings in one list, so a test can compare their order as well
// as their content. Work area lines and notices go to lists of their own.
class RecordingView : public CheckView
{
public:
    // Read by the check as its starting point and written by it through setWatermark, so a test
    // sets it before a run and looks at it afterwards.
    std::int64_t wm = 0;
    QStringList events;
    QStringList workArea;
    QStringList notices;
    QString caption = QStringLiteral("Check for Messages");
    // Progress steps are only counted. How many there are depends on how the overview arrives in
    // pieces, so in events they would make the list differ from run to run.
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
    void setProgress(int) override { ++paints; }
    void showProgressLabel(const QString& text) override
    {
        // Other label texts are passed over and do not show up in events.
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
    void appendWorkAreaLines(const QStringList& lines) override { workArea << lines; }
    void notice(const QString& text) override { notices << text; }
    void processEvents() override {}
};

using test::hSub;
using test::kDate;
using test::kGroup;
using test::kSecret;

// Builds one overview line in the field order of NNTP: number, subject, from, date, message id,
// references (empty here), bytes, lines. "lines" is a string so that it goes into the line as
// given.
std::string overviewLine(std::int64_t number, const std::string& subject, const std::string& from,
                         const std::string& lines, bool fieldAfterLines)
{
    std::string line = std::to_string(number) + "\t" + subject + "\t" + from + "\t" + kDate +
                       "\t<" + std::to_string(number) + "@x>\t\t3000\t" + lines;
    // Without this field the line count is the last thing on the line. The check does not apply
    // the size limit to such a line: a match with 500 lines is listed although the limit is 100.
    if (fieldAfterLines)
        line += "\tXref: news alt.anonymous.messages:" + std::to_string(number);
    return line;
}

// The check over the real news-server client against the scripted server, with the real hSub
// test, a fixed clock and pauses that return at once.
class CheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Notes each pause instead of waiting, so a test can check the lengths. The function set
        // before is kept for TearDown.
        previousPause = setPauseFunction([this](int ms) { pauses.push_back(ms); });
        settings.logPath = dir.filePath(QStringLiteral("log.txt"));
        settings.maxMsgLen = 100;
        settings.logFileOn = true;
        // Gives the log some content, so that a test sees both that new text is appended and that
        // an untouched log stays as it was.
        test::writeAll(settings.logPath, "earlier line\r\n");
    }
    // The pause function holds a pointer to this fixture, so it must not stay set after the test.
    void TearDown() override { setPauseFunction(previousPause); }

    // The number goes in apart from the text of the line, which lets a test store a line whose own
    // text does not begin with that number.
    void addLine(std::int64_t number, const std::string& line) { group.addRaw(number, line, "x"); }

    // Makes one whole check over a new connection and gives back its result. It can be called
    // again in the same test; the handler, view and clock then carry on from the run before.
    CheckResult run(PaintThrottle::Clock paintClock = std::chrono::steady_clock::now)
    {
        // Made at the first run, after the test has added its lines, unless the test has set a
        // handler of its own.
        if (!handler)
            handler = group.handler();
        server->serve(handler);
        TIdNNTP nntp;
        nntp.SetHost("127.0.0.1");
        nntp.SetPort(server->port());
        // Short, so that the case with a stalled server ends soon.
        nntp.SetReadTimeout(std::chrono::milliseconds(300));
        nntp.NntpConnect();
        NntpCheckServer checkServer(nntp,
                                    [&](QString& error) { return test::selectGroup(nntp, error); });
        // The subject test runs on several threads at once, as the window's does.
        const HSubMatcher hSub(QString::fromLatin1(kSecret));
        // Each reading moves the clock on by a second. The start and end lines of a first run
        // therefore show 14:03:01 and 14:03:02, and one reading more between them would change the
        // log.
        CheckForMessages check(
            checkServer, view, [&](std::string_view subject) { return hSub.matches(subject); },
            [this] { return QDateTime(QDate(2026, 12, 21), QTime(14, 3, clockSeconds++)); },
            std::move(paintClock));
        const CheckResult result = check.CheckHeadersOnly(settings);
        // After a lost connection the disconnect may throw. The check has its result by then, so
        // the exception is dropped.
        try {
            nntp.NntpDisconnect();
        } catch (const EIdException&) {
        }
        return result;
    }

    int commandsStartingWith(const std::string& prefix) const
    {
        const auto commands = server->commands();
        // rfind with position 0 can match at the start only, which makes it a test for a prefix.
        return int(std::count_if(commands.begin(), commands.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    QByteArray logFile() const { return test::readAll(settings.logPath); }

    QTemporaryDir dir;
    // Held by pointer so that a test can put a new server, without the traps of the old one, in
    // its place.
    std::unique_ptr<test::NntpTestServer> server = std::make_unique<test::NntpTestServer>();
    test::NewsGroup group{kGroup};
    test::Handler handler;
    RecordingView view;
    CheckSettings settings;
    std::vector<int> pauses;
    PauseFunction previousPause;
    int clockSeconds = 1;
};

TEST_F(CheckTest, ListsMatchesAndSkippedMatchesAndLogsThemByteForByte)
{
    view.workArea << "text already there";
    view.wm = 1000;
    // Puts the first 16 characters in capitals. The subject must still match, and the log must
    // show it as it was written.
    const std::string upperVector = [] {
        std::string s = hSub(3);
        std::transform(s.begin(), s.begin() + 16, s.begin(), ::toupper);
        return s;
    }();
    std::string wrongDigit = hSub(2);
    // Changes one character for certain: a '0' becomes '1' and anything else becomes '0'.
    wrongDigit[40] = wrongDigit[40] == '0' ? '1' : '0';
    addLine(1001, overviewLine(1001, hSub(1), "a@b", "20", true));
    addLine(1002, overviewLine(1002, wrongDigit, "a@b", "20", true));       // near miss
    addLine(1003, overviewLine(1003, hSub(2), "a@b", "101", true));         // over: skipped
    addLine(1004, overviewLine(1004, "plain subject", "a@b", "500", true)); // over, no match
    addLine(1005, overviewLine(1005, "  " + upperVector + " ", "a@b", "500", false)); // no field
    addLine(1006, overviewLine(1006, hSub(4) + "|x", "a@b", "20", true));        // "|" in a subject
    addLine(1007, overviewLine(1007, hSub(5), "Nym | Anon <n@x>", "100", true)); // at the limit
    addLine(1008, overviewLine(1008, hSub(6).substr(0, 47), "a@b", "1", true));
    // Number 1009 is left out. The gap must not split the request, which stays one OVER for
    // 1001-1010.
    addLine(1010, overviewLine(1010, "Re: nothing", "a@b", "1", true));

    const CheckResult result = run();

    EXPECT_TRUE(result.completed);
    // 1001, 1005 and 1007 count. 1003 matches but has 101 lines against a limit of 100, so it is
    // listed as skipped and not counted; 1007 has exactly 100 and passes.
    EXPECT_EQ(result.found, 3);
    EXPECT_EQ(commandsStartingWith("OVER "), 1);
    EXPECT_EQ(commandsStartingWith("OVER 1001-1010"), 1);
    EXPECT_EQ(commandsStartingWith("XOVER"), 0);
    // The check works from the overview alone and fetches no article.
    EXPECT_EQ(commandsStartingWith("ARTICLE"), 0);
    EXPECT_EQ(view.workArea,
              (QStringList{"text already there", "1001", "1003 - Message skipped, body too large!",
                           "1005", "1007"}));
    // The bar is first set up with 100 as its maximum, then with 10 once the range is known: 1010
    // - 1000.
    EXPECT_EQ(view.events,
              (QStringList{"caption Checking...", "SvrHigh: 1010", "saved 1000 1010",
                           "bar 0 of 100", "label Retrieving headers...", "bar 0 of 10",
                           "bar hidden", "status navy 3 Headers found on server", "status hidden",
                           "caption Check for Messages"}));
    EXPECT_EQ(view.notices, QStringList{kSkippedMatchNotice});
    EXPECT_EQ(view.wm, 1000); // found: the watermark stays
    const QByteArray date = QByteArray::fromStdString(kDate);
    // The blanks around the subject of 1005 are gone in the log. A skipped match is logged with
    // its line count in place of its date.
    EXPECT_EQ(logFile(), "earlier line\r\n"
                         "14:03:01 12/21/2026 'Check for Messages' pressed.\r\n"
                         "  Water Mark: Server WM: 1010, Local WM: 1000\r\n"
                         "  Msg# = 1001, Subject = " +
                             QByteArray::fromStdString(hSub(1)) + ", Date = " + date +
                             "\r\n"
                             "  Message too large - skipped: Msg# = 1003, Subject = " +
                             QByteArray::fromStdString(hSub(2)) +
                             ", Lines = 101\r\n"
                             "  Msg# = 1005, Subject = " +
                             QByteArray::fromStdString(upperVector) + ", Date = " + date +
                             "\r\n"
                             "  Msg# = 1007, Subject = " +
                             QByteArray::fromStdString(hSub(5)) + ", Date = " + date +
                             "\r\n"
                             "14:03:02 12/21/2026 'Check for Messages' ended.\r\n"
                             "\r\n");
}

// Every line is examined, but the progress is painted about 30 times a second.
TEST_F(CheckTest, PaintsTheProgressAtMostAboutThirtyTimesASecond)
{
    constexpr int kLines = 3000;
    view.wm = 100000;
    // Every thousandth line matches, so the three matches are 101000, 102000 and 103000.
    for (int i = 1; i <= kLines; ++i)
        addLine(100000 + i,
                overviewLine(100000 + i,
                             i % 1000 == 0 ? hSub(std::uint8_t(i / 1000)) : std::string("x"), "a@b",
                             "5", true));
    // The paint clock is read once for each piece of the overview as it arrives: however the
    // pieces fall, a paint needs 33 ms of that clock since the last, and one more at the end
    // shows the last line.
    for (const int stepMs : {1, 40}) {
        SCOPED_TRACE(stepMs);
        // The view is used for both steps, so what the first one left has to be cleared before the
        // second.
        view.wm = 100000;
        view.workArea.clear();
        view.paints = 0;
        int reads = 0;
        // A clock that moves only when it is read, which ties the number of paints to the number
        // of readings and not to the speed of the machine.
        auto now = std::chrono::steady_clock::time_point();
        const CheckResult result = run([&] {
            ++reads;
            return now += std::chrono::milliseconds(stepMs);
        });
        EXPECT_EQ(result.found, 3);
        EXPECT_EQ(view.workArea, (QStringList{"101000", "102000", "103000"}));
        // The sum below takes the first reading apart from the others, so there has to be one.
        ASSERT_GE(reads, 1);
        // At 40 ms each reading is far enough from the last to paint. At 1 ms the first reading
        // paints and then every 33rd after it: 100 readings give 1 + 99 / 33 = 4. The final paint
        // is added in both cases.
        EXPECT_EQ(view.paints, (stepMs >= 33 ? reads : 1 + (reads - 1) * stepMs / 33) + 1);
    }
}

TEST_F(CheckTest, NothingFoundResetsTheWatermarkOnlyWhenAskedTo)
{
    // Neither subject matches, so the runs differ only in the reset setting. With it the watermark
    // goes from 1990 to the server's highest number, 2000.
    addLine(1995, overviewLine(1995, "plain", "a@b", "5", true));
    addLine(2000, overviewLine(2000, "Re: plain", "a@b", "500", false));
    for (const bool reset : {false, true}) {
        view.wm = 1990;
        settings.resetWatermarkIfNothing = reset;
        view.events.clear();
        const CheckResult result = run();
        EXPECT_EQ(result.found, 0);
        EXPECT_TRUE(view.events.contains("status red No headers found on server"));
        EXPECT_EQ(view.wm, reset ? 2000 : 1990);
        EXPECT_EQ(view.events.contains("Last WM: 2000"), reset);
    }
}

TEST_F(CheckTest, NoArticlesLeftInTheRangeIsNothingFound)
{
    addLine(2000, overviewLine(2000, "plain", "a@b", "5", true));
    // Answers the overview request itself and hands the other commands to the group's handler. The
    // group still reports 2000 as its highest number, so the check does ask for the range.
    handler = [inner = group.handler()](const std::string& command) {
        if (command.rfind("OVER", 0) == 0)
            return test::Answer::send("423 no articles in that range\r\n");
        return inner(command);
    };
    view.wm = 1990;
    settings.resetWatermarkIfNothing = true;
    const CheckResult result = run();
    // Code 423 means an empty range and not a failure, so the check completes, resets the
    // watermark and writes its end line to the log.
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(view.notices.isEmpty());
    EXPECT_TRUE(view.events.contains("status red No headers found on server"));
    EXPECT_EQ(view.wm, 2000);
    EXPECT_TRUE(logFile().endsWith("'Check for Messages' ended.\r\n\r\n"));
}

TEST_F(CheckTest, NothingNewNeitherAsksForTheOverviewNorTouchesTheLog)
{
    // The subject would match, but 1000 is not above the watermark of 1000, so it is not looked at
    // again.
    addLine(1000, overviewLine(1000, hSub(1), "a@b", "5", true));
    view.wm = 1000;
    const CheckResult result = run();
    EXPECT_TRUE(result.nothingNew);
    EXPECT_EQ(commandsStartingWith("OVER"), 0);
    EXPECT_EQ(logFile(), "earlier line\r\n");
    // There is no "saved" event here: without a new article the start of the run is not recorded.
    EXPECT_EQ(view.events, (QStringList{"caption Checking...", "SvrHigh: 1000", "bar 0 of 100",
                                        "bar hidden", "status red No headers found on server",
                                        "status hidden", "caption Check for Messages"}));
    // The bar is still moved with nothing to read: 101 pauses of 3 ms, one more than its maximum
    // of 100. The last pause, 3000 ms, comes after them.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 3), 101);
    EXPECT_EQ(pauses.back(), 3000);
}

TEST_F(CheckTest, WithoutLogFileOnTheLogIsNotChanged)
{
    // Only the log depends on this setting; the match is still found and counted.
    settings.logFileOn = false;
    addLine(1001, overviewLine(1001, hSub(1), "a@b", "5", true));
    view.wm = 1000;
    EXPECT_EQ(run().found, 1);
    EXPECT_EQ(logFile(), "earlier line\r\n");
}

// A failure part-way shows a notice and gives the window back; the watermark stays, the log is
// left as it was, and what was found before the failure stays in the work area.
TEST_F(CheckTest, FailuresEndTheCheckWithANotice)
{
    // The trap is set on the new server before the run, and reason is a piece of text that the
    // notice has to contain.
    struct Case
    {
        const char* name;
        std::function<void(test::NntpTestServer&)> trap;
        bool badLine;
        const char* reason;
    };
    // The failures come at different depths: at the group, after one overview line, during the
    // overview, and at a line that arrives whole but cannot be read. The line sent before the
    // second drop has the subject "x", so it leaves nothing in the work area.
    const Case cases[] = {
        {"ConnectionLostAtGroup", [](auto& s) { s.dropAt("GROUP"); }, false, "Connection Closed"},
        {"ConnectionLostInOverview",
         [](auto& s) { s.dropAt("OVER", "224 overview follows\r\n1001\tx\r\n"); }, false,
         "Connection Closed"},
        {"TimeLimit", [](auto& s) { s.stallAt("OVER"); }, false, ""},
        // A line that arrives dot-stuffed ("..") is read back as ".1009...": no article number.
        {"LineWithoutNumber", [](auto&) {}, true, "without an article number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Traps stay with a server and lines with a group, so each case starts with new ones.
        server = std::make_unique<test::NntpTestServer>();
        group = test::NewsGroup(kGroup);
        addLine(1001, overviewLine(1001, hSub(1), "a@b", "5", true));
        addLine(1010, overviewLine(1010, "x", "a@b", "5", true));
        if (c.badLine)
            addLine(1009, "." + overviewLine(1009, hSub(2), "a@b", "5", true));
        // run() makes a handler only when there is none, so it has to be set again here or the
        // group of the first case would go on being served.
        handler = group.handler();
        c.trap(*server);
        view = RecordingView();
        view.wm = 1000;
        const CheckResult result = run();
        EXPECT_FALSE(result.completed);
        ASSERT_EQ(view.notices.size(), 1);
        EXPECT_TRUE(view.notices[0].startsWith(kCheckFailedPrefix));
        EXPECT_TRUE(view.notices[0].contains(c.reason)) << view.notices[0].toStdString();
        EXPECT_EQ(view.caption, "Check for Messages");
        EXPECT_TRUE(view.events.contains("status hidden"));
        EXPECT_EQ(view.wm, 1000);
        EXPECT_EQ(logFile(), "earlier line\r\n");
        EXPECT_EQ(view.workArea, c.badLine ? QStringList{"1001"} : QStringList());
    }
}

// The lines are tested on a worker while the next ones arrive; what the work area and the log get
// is still in article order, far past what the worker holds at once.
TEST_F(CheckTest, ManyLinesKeepTheirOrder)
{
    // One line in 250 matches, which makes 24, and one in 1000 is too long as well, which makes 6.
    // That leaves 18 found and 6 skipped.
    constexpr int kLines = 6000;
    view.wm = 500000;
    QStringList expected;
    for (int i = 1; i <= kLines; ++i) {
        const std::int64_t number = 500000 + i;
        const bool match = i % 250 == 0;
        const bool over = match && i % 1000 == 0;
        // The lines in between carry a good subject with one character too many, so they must fail
        // although they begin like a match.
        addLine(number, overviewLine(number, match ? hSub(std::uint8_t(i / 250)) : hSub(0) + "x",
                                     "a@b", over ? "500" : "5", true));
        if (match)
            expected << QString::number(number) + (over ? kSkippedBodySuffix : "");
    }
    const CheckResult result = run();
    EXPECT_EQ(result.found, 18);
    EXPECT_TRUE(result.skippedMatch);
    EXPECT_EQ(view.workArea, expected);
    const QByteArray log = logFile();
    // The log is compared by position: an earlier article must stand above a later one, also where
    // the later one, 501000, is a skipped match.
    EXPECT_LT(log.indexOf("Msg# = 500250,"), log.indexOf("Msg# = 500500,"));
    EXPECT_LT(log.indexOf("Msg# = 500750,"), log.indexOf("Msg# = 501000, Subject"));
    EXPECT_EQ(log.count("Message too large - skipped"), 6);
}

// What was found before the connection broke stays in the work area; the log is left alone.
TEST_F(CheckTest, AConnectionLostMidOverviewKeepsTheMatchesBeforeIt)
{
    // Only sets the server's highest number to 1010, so that there is a range to ask for; the
    // overview itself comes from the trap below.
    addLine(1010, overviewLine(1010, "x", "a@b", "5", true));
    view.wm = 1000;
    handler = group.handler();
    server->dropAt("OVER", "224 overview follows\r\n" +
                               overviewLine(1001, hSub(1), "a@b", "5", true) + "\r\n1002\tpart");
    const CheckResult result = run();
    EXPECT_FALSE(result.completed);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains("Connection Closed")) << view.notices[0].toStdString();
    EXPECT_EQ(view.workArea, QStringList{"1001"});
    EXPECT_EQ(logFile(), "earlier line\r\n");
}

// Article numbers at the top of the 64-bit range: the range is sent exactly and read whole.
TEST_F(CheckTest, ARangeAtTheTopOfTheNumbersIsSentExactly)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    addLine(kMax - 1, overviewLine(kMax - 1, hSub(1), "a@b", "5", true));
    addLine(kMax, overviewLine(kMax, "x", "a@b", "5", true));
    // The range starts at the watermark plus one, kMax - 1, and ends at kMax, so code that counts
    // one past the end would overflow.
    view.wm = kMax - 2;
    const CheckResult result = run();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.found, 1);
    // The two numbers differ in the last digit only. Had they gone through a double, both would
    // have become 9223372036854775808.
    EXPECT_EQ(commandsStartingWith("OVER 9223372036854775806-9223372036854775807"), 1);
    EXPECT_EQ(view.workArea, QStringList{"9223372036854775806"});
}

TEST_F(CheckTest, AnUnreadableLogEndsTheCheckBeforeTheOverview)
{
    QFile::remove(settings.logPath);
    // A directory in the place of the log cannot be read as a file, whatever rights the test runs
    // with.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("log.txt")));
    addLine(1010, overviewLine(1010, "x", "a@b", "5", true));
    view.wm = 1000;
    EXPECT_FALSE(run().completed);
    // The log is read before the overview is asked for, so a log that cannot be used costs no
    // transfer.
    EXPECT_EQ(commandsStartingWith("OVER"), 0);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains(settings.logPath));
}

// -- the whole check from the button of the real main window

class CheckOnForm : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // Written before open(), so the window starts with a log that already has a line in it.
        write(QStringLiteral("System/log.txt"), "earlier line\r\n");
        open();
        form->NewsGroupNm->setText(QString::fromLatin1(kGroup));
        form->MaxMsgDL->setValue(100000);
        form->MaxMsgLen->setValue(100);
        // The blanks in front are not part of the secret. The matches in these tests are found
        // only if the window trims the field.
        form->StaticSubjectEB->setText(QStringLiteral("  ") + QString::fromLatin1(kSecret));
        form->paramSettings().LogFileOn = true;
        form->checkMessages().setClock(
            [this] { return QDateTime(QDate(2026, 12, 21), QTime(15, 0, clockSeconds++)); });
    }

    // Connects first, because the button expects a connected client. The click is handled before
    // mouseClick returns, so the results can be looked at right after it.
    void click()
    {
        server.serve(group);
        form->IdNNTP1.SetHost("127.0.0.1");
        form->IdNNTP1.SetPort(server.port());
        form->IdNNTP1.SetReadTimeout(std::chrono::milliseconds(300));
        form->IdNNTP1.NntpConnect();
        QTest::mouseClick(form->GetHeadersOnly, Qt::LeftButton);
    }

    // What the status panel shows while the check holds it with a pause.
    void onPause(int ms) override
    {
        // Short pauses belong to the moving bar. Only a pause of a second or more holds a status
        // text, and only while the panel is visible.
        if (ms < 1000 || !form || form->ProgressPanel->isHidden())
            return;
        const bool navy = form->ProgressPanel->styleSheet().contains(QStringLiteral("#000080"));
        statuses << QStringLiteral("%1 %2").arg(navy ? "navy" : "red", form->ProgressPanel->text());
    }

    QStringList notices() const
    {
        // Each text begins with the number of the box kind, so a test also sees when a notice
        // comes up as another kind of box.
        QStringList texts;
        for (const AskedBox& b : box.answeredBoxes())
            texts << QStringLiteral("%1 %2").arg(b.kind).arg(b.message);
        return texts;
    }

    int commandsStartingWith(const std::string& prefix) const
    {
        const auto commands = server.commands();
        return int(std::count_if(commands.begin(), commands.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    test::NntpTestServer server;
    test::NewsGroup group{kGroup};
    QStringList statuses;
    int clockSeconds = 1;
};

TEST_F(CheckOnForm, ListsTheMatchesLogsThemAndTellsOfTheSkippedOne)
{
    form->Memo1->setPlainText(QStringLiteral("a note"));
    form->HighWtrMark->setText(QStringLiteral("1000"));
    group.addRaw(1001, overviewLine(1001, hSub(1), "a@b", "20", true), "x");
    // Two good subjects joined by "|" are one subject to the check and match neither. The "|" in
    // the sender of 1004 does no harm.
    group.addRaw(1002, overviewLine(1002, hSub(2) + "|" + hSub(3), "a@b", "20", true), "x");
    group.addRaw(1003, overviewLine(1003, hSub(4), "a@b", "101", true), "x");
    group.addRaw(1004, overviewLine(1004, " " + hSub(5) + " ", "a|b", "500", false), "x");
    group.addRaw(1010, overviewLine(1010, "Re: hello", "a@b", "5", true), "x");
    // Set before the click, because the box opens and waits inside it.
    box.setNextAnswer(MsgBxAnswerFirst);

    click();

    // The first number starts a line of its own, although the note in the work area has no newline
    // at its end.
    EXPECT_EQ(form->Memo1->toPlainText(),
              "a note\n1001\n1003 - Message skipped, body too large!\n1004");
    EXPECT_EQ(statuses, QStringList{"navy 2 Headers found on server"});
    EXPECT_EQ(notices(), QStringList{QStringLiteral("1 ") + kSkippedMatchNotice});
    const QByteArray date = QByteArray::fromStdString(kDate);
    EXPECT_EQ(read(QStringLiteral("System/log.txt")),
              "earlier line\r\n"
              "15:00:01 12/21/2026 'Check for Messages' pressed.\r\n"
              "  Water Mark: Server WM: 1010, Local WM: 1000\r\n"
              "  Msg# = 1001, Subject = " +
                  QByteArray::fromStdString(hSub(1)) + ", Date = " + date +
                  "\r\n"
                  "  Message too large - skipped: Msg# = 1003, Subject = " +
                  QByteArray::fromStdString(hSub(4)) +
                  ", Lines = 101\r\n"
                  "  Msg# = 1004, Subject = " +
                  QByteArray::fromStdString(hSub(5)) + ", Date = " + date +
                  "\r\n"
                  "15:00:02 12/21/2026 'Check for Messages' ended.\r\n"
                  "\r\n");
    // Something was found, so the watermark stays. The two Sav fields hold the watermark and the
    // highest number from the start of the run.
    EXPECT_EQ(form->HighWtrMark->text(), "1000");
    EXPECT_EQ(form->SavWtrMkHigh1->text(), "1000");
    EXPECT_EQ(form->SavMsgHigh1->text(), "1010");
    EXPECT_EQ(form->MsgHighLabel->text(), "SvrHigh: 1010");
    EXPECT_EQ(commandsStartingWith("OVER 1001-1010"), 1);
    // Together with the line above this shows that the one request was the expected one.
    EXPECT_EQ(commandsStartingWith("OVER"), 1);
    EXPECT_EQ(commandsStartingWith("ARTICLE"), 0);
    EXPECT_EQ(form->GetHeadersOnly->text(), "Check for Messages");
    EXPECT_TRUE(form->GetHeadersOnly->isEnabled());
    EXPECT_TRUE(form->ProgressPanel->isHidden());
}

TEST_F(CheckOnForm, NothingFoundMovesTheWatermarkOnlyWithResetWm)
{
    group.addRaw(2000, overviewLine(2000, "Re: hello", "a@b", "5", true), "x");
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        form->HighWtrMark->setText(QStringLiteral("1990"));
        form->ResetWMchk->setChecked(reset);
        statuses.clear();
        click();
        // click() opens the connection each time, so it is closed again before the second round.
        form->IdNNTP1.NntpDisconnect();
        EXPECT_EQ(statuses, QStringList{"red No headers found on server"});
        EXPECT_EQ(form->HighWtrMark->text(), reset ? "2000" : "1990");
        EXPECT_EQ(form->LastWMLabel->text(), reset ? "Last WM: 2000" : "Last WM: 1990");
    }
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(CheckOnForm, AFailurePartWayGivesTheWindowBackAndKeepsTheWatermark)
{
    form->HighWtrMark->setText(QStringLiteral("1000"));
    group.addRaw(1010, overviewLine(1010, hSub(1), "a@b", "5", true), "x");
    // The connection is lost after the group was selected and the window had changed to its busy
    // state, which the check then has to undo.
    server.dropAt("OVER");
    box.setNextAnswer(MsgBxAnswerFirst);
    click();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("1 ") + kCheckFailedPrefix));
    EXPECT_EQ(form->HighWtrMark->text(), "1000");
    EXPECT_EQ(form->GetHeadersOnly->text(), "Check for Messages");
    EXPECT_TRUE(form->GetHeadersOnly->isEnabled());
    EXPECT_TRUE(form->CloseButton1->isEnabled());
    EXPECT_TRUE(form->ProgressPanel->isHidden());
    EXPECT_EQ(read(QStringLiteral("System/log.txt")), "earlier line\r\n");
}

// SIGTERM while the server holds the overview: the read gives up at once, no box waits, and the
// window closes the normal way.
TEST_F(CheckOnForm, ATerminationSignalEndsAStalledCheckAndClosesTheWindow)
{
    form->HighWtrMark->setText(QStringLiteral("1000"));
    group.addRaw(1010, overviewLine(1010, hSub(1), "a@b", "5", true), "x");
    server.serve(group);
    server.stallAt("OVER", "224 overview follows\r\n");
    // Routes the signal to the window's normal end request. Without a handler in place SIGTERM
    // would end the test program itself.
    CloseSignals signals([this] { form->lifecycle().endRequested(); }, {});
    ASSERT_TRUE(signals.isActive());
    form->IdNNTP1.SetHost("127.0.0.1");
    form->IdNNTP1.SetPort(server.port());
    // Far longer than the 10 seconds allowed below, so a pass shows that the signal ended the read
    // and not the time limit.
    form->IdNNTP1.SetReadTimeout(std::chrono::seconds(30));
    form->IdNNTP1.NntpConnect();
    // Must be a second thread, as the click keeps this one busy. The 300 ms give the check time to
    // reach the stalled overview.
    std::thread terminator([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(::getpid(), SIGTERM);
    });
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(form->GetHeadersOnly, Qt::LeftButton);
    // A std::thread that is destroyed before it is joined ends the program, so this comes before
    // the checks.
    terminator.join();
    EXPECT_LT(timer.elapsed(), 10000);
    // The window closes through the event loop. Up to 50 rounds of at most 20 ms each give it
    // about a second for that.
    for (int i = 0; i < 50 && form->isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(form->HighWtrMark->text(), "1000");
    EXPECT_EQ(read(QStringLiteral("System/log.txt")), "earlier line\r\n");
    // The request outlives the window, and the next test would start with it still set.
    clearTerminationRequest();
}

TEST_F(CheckOnForm, ANewsGroupNameWithAControlCharacterIsRefusedBeforeItIsSent)
{
    // The tab is the control character. The name is refused as a whole and not cut at the tab, and
    // the notice names the field to correct.
    form->NewsGroupNm->setText(QStringLiteral("alt.anonymous.messages\tQUIT"));
    box.setNextAnswer(MsgBxAnswerFirst);
    click();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].contains(QStringLiteral("'News group name'")));
    EXPECT_EQ(commandsStartingWith("Group"), 0);
}

TEST_F(CheckOnForm, AnOfflineStartOnlySaysSo)
{
    // No server is started or connected here, so the click has to stop at this flag. The message
    // stays in the panel in red, and the log gets no start line.
    form->clientState().OfflineStart = true;
    QTest::mouseClick(form->GetHeadersOnly, Qt::LeftButton);
    EXPECT_TRUE(form->ProgressPanel->isVisible());
    EXPECT_EQ(form->ProgressPanel->text(), "No connection - Restart!");
    EXPECT_TRUE(form->ProgressPanel->styleSheet().contains(QStringLiteral("#ff0000")));
    EXPECT_EQ(read(QStringLiteral("System/log.txt")), "earlier line\r\n");
}

} // namespace
} // namespace vl
