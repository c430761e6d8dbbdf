/*
 * Checks the wording of the log lines and the life of the log file through load, append and save.
 * Loading takes over what the file holds, appending adds lines, and saving writes old and new
 * contents back together. A failing load or save returns false with an error text that names the
 * path, and a failed save must leave the earlier file as it was.
 */
#include "file_helpers.h"
#include "news/message_log.h"
#include "small_filesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl {
namespace {

using test::readAll;
using test::writeAll;

TEST(LogLines, ReadAsDesigned)
{
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(logTimeStamp(time), "09:05:02 03/07/2026");
    EXPECT_EQ(logline::checkPressed(time), "09:05:02 03/07/2026 'Check for Messages' pressed.");
    EXPECT_EQ(logline::checkEnded(time), "09:05:02 03/07/2026 'Check for Messages' ended.");
    // Both numbers are above the 32-bit range, so a narrower integer on the way would garble them.
    EXPECT_EQ(logline::watermark(5000000000LL, 4999999700LL),
              "  Water Mark: Server WM: 5000000000, Local WM: 4999999700");
    const std::string subject(50, 'a');
    // The 50 characters of the subject are cut to 48, while the 13 of "short|subject" below stay
    // whole.
    EXPECT_EQ(logline::match(7, subject, "Sun, 1 Mar 2026"),
              "  Msg# = 7, Subject = " + QByteArray(48, 'a') + ", Date = Sun, 1 Mar 2026");
    EXPECT_EQ(logline::checkTooLarge(8, "short|subject", 301),
              "  Message too large - skipped: Msg# = 8, Subject = short|subject, Lines = 301");
}

class MessageLogFile : public ::testing::Test
{
protected:
    // Must be declared before path, whose initializer uses it: members are initialized in the
    // order of declaration.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("log.txt"));
};

TEST_F(MessageLogFile, KeepsEarlierContentsByteForByteAndAppendsWithCrLf)
{
    struct Case
    {
        QByteArray before;
        QByteArray after;
    };
    // Line ends already in the file are not converted; a last line without one gets CR LF first,
    // so "new" does not run on from it. The last case needs explicit sizes because of its zero
    // byte: 6 bytes before, plus 7 for "new", CR LF and the blank line, make 13.
    const Case cases[] = {
        {"", "new\r\n\r\n"},
        {"old\r\n", "old\r\nnew\r\n\r\n"},
        {"lf only\nlines\n", "lf only\nlines\nnew\r\n\r\n"},
        {"no line end", "no line end\r\nnew\r\n\r\n"},
        {QByteArray("\xff\xfe\0x\r\n", 6), QByteArray("\xff\xfe\0x\r\nnew\r\n\r\n", 13)},
    };
    for (const Case& c : cases) {
        writeAll(path, c.before);
        MessageLog log;
        QString error;
        ASSERT_TRUE(log.load(path, error)) << error.toStdString();
        log.append(std::string_view("new"));
        // An empty text still adds a line, which gives the second CR LF in the expected contents.
        log.append(std::string_view());
        ASSERT_TRUE(log.save(error)) << error.toStdString();
        EXPECT_EQ(readAll(path), c.after) << c.before.toStdString();
    }
}

TEST_F(MessageLogFile, MissingFileIsCreated)
{
    MessageLog log;
    QString error;
    // A missing file is no error but loads as an empty log.
    ASSERT_TRUE(log.load(path, error));
    log.append(std::string_view("line"));
    ASSERT_TRUE(log.save(error));
    EXPECT_EQ(readAll(path), "line\r\n");
}

TEST_F(MessageLogFile, ErrorsAreReportedAndLeaveNothingHalfWritten)
{
    // A folder where the file should be can be neither read nor replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("log.txt")));
    MessageLog log;
    QString error;
    EXPECT_FALSE(log.load(path, error));
    EXPECT_TRUE(error.contains(path));

    const QString unwritable = dir.filePath(QStringLiteral("no such folder/log.txt"));
    // Loading succeeds because the file is merely missing; the missing folder matters first when
    // saving.
    ASSERT_TRUE(log.load(unwritable, error));
    log.append(std::string_view("line"));
    // Emptied so that the path found below must have been put there by save.
    error.clear();
    EXPECT_FALSE(log.save(error));
    EXPECT_TRUE(error.contains(unwritable));
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST(MessageLogOnAFullDisk, SaveFailsAndTheOldLogStays)
{
    test::SmallFilesystem fs;
    ASSERT_TRUE(fs.valid());
    const QString path = fs.filePath(QStringLiteral("log.txt"));
    const QByteArray old = "10:00:00 03/07/2026 'Check for Messages' pressed.\r\n";
    writeAll(path, old);
    MessageLog log;
    QString error;
    ASSERT_TRUE(log.load(path, error));
    log.append(std::string_view("new line"));
    // Filled only now, since writing the old log and loading it need to succeed. From here on just
    // the save meets the full disk.
    fs.fill();
    EXPECT_FALSE(log.save(error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // Holds only if save does not truncate the log before the new contents are completely written.
    EXPECT_EQ(readAll(path), old);
}

} // namespace
} // namespace vl
