/*
 * Runs StatsRefresh in-process, without a network or real waiting, and checks what it fetches,
 * logs and writes. RefreshFixture supplies temporary folders, a fixed clock, and a log and a pause
 * that record. A test then either puts a lambda in Wget's place or, through RecordedWget, links a
 * recording program in as Wget/wget and reads the argument lists back from its file. Results are
 * compared in three places: the returned RefreshResult, the log lines and timelog.txt in the
 * working folder. The pause function and the WGET_RECORDER variables are shared by the whole
 * process, so TearDown() resets them.
 */
#include "fetcher_test_files.h"
#include "pause.h"
#include "small_filesystem.h"
#include "stats_refresh.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vl;
using vl::test::readAll;
using vl::test::writeAll;

namespace {

// The .example domain is reserved, so these names lead to no real host. The trailing slash matters
// to the tests, which form the expected addresses by appending a file name.
const QString statsAddress = QStringLiteral("https://stats.example/echolot/");
const QString pingerAddress = QStringLiteral("http://pinger.example/allpingers.txt");

// A throwaway program folder with its Wget/ folder, a working folder, and a recording pause.
class RefreshFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("Mixmaster")) + QLatin1Char('/');
        work = dir.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("Wget")));
        ASSERT_TRUE(QDir().mkpath(work));
        // The recorder captures this fixture, so the previous function has to be put back before
        // the fixture is destroyed. Recording the milliseconds in place of waiting also keeps the
        // tests fast.
        previousPause = setPauseFunction([this](int ms) { pauses.append(ms); });
        refresh.logLine = [this](const QString& line) { log.append(line); };
        // Month and day differ, so 03/04/2026 in the expected texts pins the month-first order,
        // and 05:06:07 tells hours, minutes and seconds apart.
        refresh.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    }
    void TearDown() override { setPauseFunction(previousPause); }

    // The program folder is given twice because it serves as the stats folder too; tests that need
    // the two to differ change statsFolder in their copy.
    RefreshInputs inputs() const { return {program, program, statsAddress, pingerAddress, work}; }
    QString timeLog() const { return work + QStringLiteral("/timelog.txt"); }

    QTemporaryDir dir;
    QString program;
    QString work;
    QList<int> pauses;
    QStringList log;
    StatsRefresh refresh;
    PauseFunction previousPause;
};

// Log lines stripped of their time stamp, which is checked on the way.
QStringList logTexts(const QStringList& log)
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    QStringList texts;
    for (const QString& line : log) {
        QString text = line;
        // The stamp takes 10 characters for the date, a space, 8 for the time and another space,
        // which makes 20. A line without it is kept whole, so the number of lines stays right.
        if (stamp.match(line).hasMatch())
            text = line.mid(20);
        texts.append(text);
    }
    return texts;
}

} // namespace

TEST_F(RefreshFixture, FetchesTheSevenFilesInOrderAndWritesTheTimeLog)
{
    QList<QStringList> runs;
    QStringList progress;
    // Stands in for starting Wget: it keeps the arguments and reports success with no reason text,
    // so no process runs and no file is fetched.
    refresh.wget = [&](const QStringList& args) {
        runs.append(args);
        return WgetOutcome{true, {}};
    };
    refresh.stepStarted = [&](int step, const QString& text) {
        progress.append(QString::number(step) + QLatin1Char(':') + text);
    };
    const RefreshResult result = refresh.run(inputs());

    ASSERT_EQ(runs.size(), 7);
    const QStringList names = statsFileNames();
    EXPECT_EQ(runs[0].last(), pingerAddress);
    // Starts at 1 because index 0 is allpingers.txt, whose complete address is set separately; the
    // other six are the stats address plus the name.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(runs[i].last(), statsAddress + names[i]);
    EXPECT_EQ(progress, (QStringList{"1:1 of 7", "2:2 of 7", "3:3 of 7", "4:4 of 7", "5:5 of 7",
                                     "6:6 of 7", "7:7 of 7"}));
    EXPECT_EQ(log.first(), QStringLiteral("03/04/2026 05:06:07 Updated: allpingers.txt"));
    EXPECT_EQ(logTexts(log),
              (QStringList{"Updated: allpingers.txt", "Updated: pubring.mix", "Updated: mlist.txt",
                           "Updated: mlist2.txt", "Updated: rlist.txt", "Updated: rlist2.txt",
                           "Updated: type2.list"}));
    // Two pauses of a second for the entire run, not one per file.
    EXPECT_EQ(pauses, (QList<int>{1000, 1000}));
    EXPECT_TRUE(result.timeLogWritten);
    EXPECT_EQ(readAll(timeLog()), QByteArray("03/04/2026 0506\r\n"));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("timelog.txt")));
}

TEST_F(RefreshFixture, AFailedFileIsLoggedAndLeavesTheOldTimeLogAlone)
{
    writeAll(timeLog(), "01/01/2020 0000\r\n");
    // The address is the last argument, so its ending tells which file is being fetched.
    // "mlist.txt" and "rlist2.txt" do not end in "mlist2.txt", so a single file fails.
    refresh.wget = [](const QStringList& args) {
        return args.last().endsWith(QStringLiteral("mlist2.txt"))
                   ? WgetOutcome{false, QStringLiteral("Wget exit status 8")}
                   : WgetOutcome{true, {}};
    };
    const RefreshResult result = refresh.run(inputs());

    EXPECT_EQ(result.failed, QStringList{QStringLiteral("mlist2.txt")});
    EXPECT_EQ(result.refreshed.size(), 6);
    const QStringList texts = logTexts(log);
    EXPECT_EQ(texts[3], QStringLiteral("Failed: mlist2.txt (Wget exit status 8)"));
    EXPECT_EQ(texts[4], QStringLiteral("Updated: rlist.txt"));
    EXPECT_EQ(texts.last(),
              QStringLiteral("Not every file was updated: timelog.txt left as it was"));
    EXPECT_FALSE(result.timeLogWritten);
    // One failure out of seven is enough to keep the earlier time, although the other six files
    // were refreshed.
    EXPECT_EQ(readAll(timeLog()), QByteArray("01/01/2020 0000\r\n"));
}

TEST_F(RefreshFixture, FolderOtherThanTheProgramFolderIsNotedEvenInOtherLetterCase)
{
    refresh.wget = [](const QStringList&) { return WgetOutcome{true, {}}; };
    // The folders are compared as text: the same path in capitals, or without its final slash,
    // counts as another folder. The capitalised folder need not exist, since the lambda fetches
    // nothing.
    for (const QString& folder : {program.toUpper(), program.chopped(1)}) {
        // The fixture's log grows from run to run; without clearing it the second pass would find
        // 16 lines instead of 8.
        log.clear();
        RefreshInputs in = inputs();
        in.statsFolder = folder;
        refresh.run(in);
        ASSERT_EQ(log.size(), 8) << folder.toStdString();
        EXPECT_EQ(log.last(), QStringLiteral("Pingrove program folder and Mix folder not ="));
    }
}

TEST_F(RefreshFixture, TimeLogThatCannotBeCreatedEndsTheRunWithTheDesignedText)
{
    refresh.wget = [](const QStringList&) { return WgetOutcome{true, {}}; };
    RefreshInputs in = inputs();
    // The first folder does not exist and the second name is empty. An empty name must end in the
    // same error and not in a time log written somewhere else.
    for (const QString& folder : {dir.filePath(QStringLiteral("no/such/folder")), QString()}) {
        in.workingFolder = folder;
        const RefreshResult result = refresh.run(in);
        EXPECT_EQ(result.error, QStringLiteral("Cannot create file timelog.txt."));
        EXPECT_FALSE(result.timeLogWritten);
    }
}

TEST_F(RefreshFixture, TimeLogOnAFullDiskEndsTheRunAndKeepsTheOldTime)
{
    refresh.wget = [](const QStringList&) { return WgetOutcome{true, {}}; };
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    RefreshInputs in = inputs();
    in.workingFolder = fs.path();
    // This local name hides the fixture's timeLog(), which would give the path in the ordinary
    // working folder.
    const QString timeLog = fs.filePath(QStringLiteral("timelog.txt"));
    writeAll(timeLog, "03/01/2026 0900\r\n");
    // The old time log has to be written before the disk is filled. Emptying that file and then
    // failing to write the new time would lose the old one, which the last check rules out.
    fs.fill();
    const RefreshResult result = refresh.run(in);
    EXPECT_EQ(result.error, QStringLiteral("Cannot create file timelog.txt."));
    EXPECT_FALSE(result.timeLogWritten);
    EXPECT_EQ(readAll(timeLog), "03/01/2026 0900\r\n");
}

// Wget's command line as a stand-in Wget records it, for the cases that matter.
class RecordedWget : public RefreshFixture
{
protected:
    // The base SetUp() comes first because it creates the folders used here. These tests leave
    // refresh.wget alone, so run() starts the program found at Wget/wget. The recorder gets its
    // settings through the environment it inherits, and clearing two of them keeps values from
    // outside the test out of it.
    void SetUp() override
    {
        RefreshFixture::SetUp();
        ASSERT_TRUE(QFile::link(QStringLiteral(VL_STANDINS_DIR "/wget_recorder"),
                                program + QStringLiteral("Wget/wget")));
        record = dir.filePath(QStringLiteral("record.txt"));
        qputenv("WGET_RECORDER_LOG", record.toLocal8Bit());
        qunsetenv("WGET_RECORDER_FAIL");
        qunsetenv("WGET_RECORDER_OUTPUTS");
    }
    void TearDown() override
    {
        qunsetenv("WGET_RECORDER_OUTPUTS");
        qunsetenv("WGET_RECORDER_LOG");
        qunsetenv("WGET_RECORDER_FAIL");
        RefreshFixture::TearDown();
    }
    // One argument list per run.
    QList<QStringList> runs() const
    {
        // The double braces make a list holding one empty list, so all.last() is valid from the
        // first line on. Each "--end" opens a new list, which leaves one too many at the end: the
        // lines a, b, --end, c, --end give [a, b], [c] and an empty list that is dropped. An empty
        // record gives no runs.
        QList<QStringList> all{{}};
        for (const QByteArray& line : readAll(record).split('\n')) {
            if (line == "--end")
                all.append(QStringList());
            else if (!line.isEmpty())
                all.last().append(QString::fromUtf8(line));
        }
        all.removeLast();
        return all;
    }
    QString record;
};

TEST_F(RecordedWget, ArgumentListsWithAndWithoutATrailingSlashOnTheFolder)
{
    for (const QString& folder : {program, program.chopped(1)}) {
        // The seven runs of one refresh collect in a single record, so the previous pass has to be
        // removed for the count to start at zero.
        QFile::remove(record);
        RefreshInputs in = inputs();
        in.statsFolder = folder;
        EXPECT_EQ(refresh.run(in).refreshed.size(), 7);
        const QList<QStringList> seen = runs();
        ASSERT_EQ(seen.size(), 7);
        // The folder is handed over exactly as given, with or without the slash. "--" ends Wget's
        // options, so what follows is taken as an address.
        EXPECT_EQ(seen[0], (QStringList{"-N", "-nd", "-P", folder, "--", pingerAddress}));
        EXPECT_EQ(seen[6], (QStringList{"-N", "-nd", "-P", folder, "--",
                                        statsAddress + QStringLiteral("type2.list")}));
    }
}

// What Wget prints never lands on the terminal that started pingrove: nothing of it is read.
TEST_F(RecordedWget, WgetsOutputGoesNowhere)
{
    const QString outputs = dir.filePath(QStringLiteral("outputs.txt"));
    qputenv("WGET_RECORDER_OUTPUTS", outputs.toLocal8Bit());
    EXPECT_EQ(refresh.run(inputs()).refreshed.size(), 7);
    const QList<QByteArray> lines = readAll(outputs).split('\n');
    // Seven lines, each closed by a newline, split into eight pieces with an empty one last; the
    // loop looks at the first seven.
    ASSERT_EQ(lines.size(), 8) << readAll(outputs).toStdString();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i], QByteArrayLiteral("/dev/null /dev/null")) << i;
}

TEST_F(RecordedWget, AddressesOtherThanHttpAndEmptyFieldsNeverReachWget)
{
    struct Case
    {
        const char* pinger;
        const char* stats;
        // A null pointer keeps the folder from inputs(), while an empty string stands for a field
        // left blank.
        const char* folder;
        int runs; // of the seven
        const char* firstFailure;
    };
    // The run counts follow from which address is refused. A bad pinger address costs one fetch
    // and leaves 6, a bad stats address costs the other six, and an empty folder stops all seven
    // even with good addresses. The scheme is accepted in capitals, and an address with a space in
    // it is refused.
    const Case cases[] = {
        {"HTTPS://pinger.example/allpingers.txt", "http://s.example/", nullptr, 7, nullptr},
        {"-O/tmp/evil", "http://s.example/", nullptr, 6,
         "Failed: allpingers.txt (not an http:// or https:// address: -O/tmp/evil)"},
        {"ftp://pinger.example/allpingers.txt", "file:///etc/", nullptr, 0,
         "Failed: allpingers.txt (not an http:// or https:// address: "
         "ftp://pinger.example/allpingers.txt)"},
        {"", "", nullptr, 0, "Failed: allpingers.txt (no address set)"},
        {"http://p.example/a b", "ftp://s.example/", nullptr, 0,
         "Failed: allpingers.txt (not an http:// or https:// address: http://p.example/a b)"},
        {"http://p.example/a", "http://s.example/", "", 0,
         "Failed: allpingers.txt (no stats folder set)"},
    };
    for (const Case& c : cases) {
        QFile::remove(record);
        log.clear();
        RefreshInputs in = inputs();
        in.pingerAddress = QString::fromUtf8(c.pinger);
        in.statsAddress = QString::fromUtf8(c.stats);
        if (c.folder)
            in.statsFolder = QString::fromUtf8(c.folder);
        const RefreshResult result = refresh.run(in);
        SCOPED_TRACE(c.pinger);
        EXPECT_EQ(runs().size(), c.runs);
        // In a list of six arguments this is index 4, directly before the address.
        for (const QStringList& run : runs())
            EXPECT_EQ(run[run.size() - 2], QStringLiteral("--"));
        if (c.firstFailure) {
            ASSERT_FALSE(result.failed.isEmpty());
            EXPECT_FALSE(result.timeLogWritten);
            const QStringList texts = logTexts(log);
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.firstFailure)))
                << texts.join('\n').toStdString();
        }
    }
}

TEST_F(RecordedWget, ExitStatusOfEachRunIsExaminedAndAMissingWgetFails)
{
    // The recorder fails for this one file, so the status of the sixth run must be reported even
    // though the seventh succeeds.
    qputenv("WGET_RECORDER_FAIL", "rlist2.txt");
    RefreshResult result = refresh.run(inputs());
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("rlist2.txt")});
    EXPECT_TRUE(logTexts(log).contains(QStringLiteral("Failed: rlist2.txt (Wget exit status 8)")));
    EXPECT_FALSE(QFile::exists(timeLog()));

    // Removes the link, not the recorder it points to. A program that cannot be started is logged
    // with its own reason, and the run still goes through the seven files.
    ASSERT_TRUE(QFile::remove(program + QStringLiteral("Wget/wget")));
    log.clear();
    result = refresh.run(inputs());
    EXPECT_EQ(result.failed.size(), 7);
    EXPECT_EQ(logTexts(log).first(),
              QStringLiteral("Failed: allpingers.txt (Wget could not be started)"));
}
