/*
 * Checks how messages are taken out of the sent and received records, how wrapped armour lines are
 * put back together, and how a record file is found and loaded. Two tables of TransferCase run
 * transferFromRecord over the shared lists kSent and kReceived and compare outcome and lines. A
 * table of RejoinCase drives rejoinWrappedArmourLines directly, while the received cases meet
 * joining as part of a transfer. Caret lines count from 0, so a line added to a shared list shifts
 * the numbers in its table. The last test works on disk in a temporary folder.
 */
#include "file_helpers.h"
#include "qt_printers.h"
#include "startup/program_folder.h"
#include "workarea/message_records.h"
#include "workarea/work_area_text.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vl::MessageRecord;
using vl::RecordTransfer;

// The constructor takes the count first, so repeated('A', 3) gives AAA. Pieces made of different
// letters let a comparison show which piece went where, not only how long the result is.
QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

// Keeps order and empty strings as given, since an empty line carries meaning in both the records
// and the armour.
QStringList lines(std::initializer_list<QString> list)
{
    return QStringList(list);
}

// Must stay above kReceived, which copies it: constants at namespace scope that are built at
// start-up are built in the order they are defined.
const QString kBegin = QStringLiteral("-----BEGIN PGP MESSAGE-----");
const QString kEnd = QStringLiteral("-----END PGP MESSAGE-----");

// SentMsgs.txt as the mint writes it: records one after another, nothing between them.
const QStringList kSent = vl::memoLines(QStringLiteral("MESSAGE SENT: 01/02/2026 10:00:00\n"
                                                       "To: a@example.org\n"
                                                       "Subject: one\n"
                                                       "\n"
                                                       "first body\n"
                                                       "MESSAGE SENT: 01/03/2026 11:00:00\n"
                                                       "To: c@example.org\n"
                                                       "\n"
                                                       "last body\n"
                                                       "\n"));

// For Refused and NoLine the expected lines are empty. An empty list with Transferred is a
// different result: the click was accepted but only empty lines were found.
struct TransferCase
{
    // Serves both as the printed parameter and as the source of the test name. gtest needs the
    // names within one instantiation to differ, so two cases of a table should not share this
    // text.
    const char* what;
    int caretLine;
    RecordTransfer::Outcome outcome;
    QStringList lines;
};

// gtest finds this through the namespace of TransferCase, so it has to stay in the same namespace
// as the type. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << c.what;
}

class SentTransfer : public ::testing::TestWithParam<TransferCase>
{
};

// Both checks are EXPECT, so a wrong outcome still shows the lines that came with it.
TEST_P(SentTransfer, TakesTheMessageFromTheClickedLine)
{
    const TransferCase& c = GetParam();
    const RecordTransfer got = vl::transferFromRecord(MessageRecord::Sent, kSent, c.caretLine);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SentTransfer,
    ::testing::Values(
        TransferCase{"a record line is refused", 0, RecordTransfer::Refused, {}},
        TransferCase{"the next record line is refused", 5, RecordTransfer::Refused, {}},
        TransferCase{
            "inside a message up to the next record", 2, RecordTransfer::Transferred,
            lines({QStringLiteral("Subject: one"), QString(), QStringLiteral("first body")})},
        TransferCase{"the last line of a message before another record", 4,
                     RecordTransfer::Transferred, lines({QStringLiteral("first body")})},
        TransferCase{
            "the last record runs to the end without its closing empty lines", 6,
            RecordTransfer::Transferred,
            lines({QStringLiteral("To: c@example.org"), QString(), QStringLiteral("last body")})},
        TransferCase{"the last line of the last record", 8, RecordTransfer::Transferred,
                     lines({QStringLiteral("last body")})},
        TransferCase{
            "empty lines only leave the work area empty", 9, RecordTransfer::Transferred, {}},
        TransferCase{"below the last line nothing happens", 10, RecordTransfer::NoLine, {}}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

TEST(SentTransfer, AnEmptyRecordStartsNothing)
{
    EXPECT_EQ(vl::transferFromRecord(MessageRecord::Sent, vl::memoLines(QString()), 0).outcome,
              RecordTransfer::NoLine);
}

// ReceivedMsgs.txt as a download writes it, with one message wrapped by a news path.
const QString kPiece40 = repeated('A', 40);
// Together with kPiece40 this makes 64 characters, the length of one whole armour line.
const QString kPiece24 = repeated('B', 24);
// Exactly at the limit: a line of 64 counts as whole and is not moved up.
const QString kFull64 = repeated('C', 64);
// Shorter than 64 on purpose, to show that the last data line stays on its own all the same.
const QString kLastData = repeated('D', 20);
// The two messages differ where it matters. The first has a header, its wrapped pieces above the
// full line and an end line. The second has no header, its pieces below the full line, and no end
// line, only a closing empty line.
const QStringList kReceived = lines({
    QStringLiteral("Download date: 01/02/2026 10:00:00"), // 0
    QStringLiteral("Msg#: 100"),
    kBegin, // 2
    QStringLiteral("Version: GnuPG v2"),
    QString(),
    kPiece40, // 5
    kPiece24,
    kFull64,
    kLastData,
    QStringLiteral("=abcd"),
    kEnd, // 10
    QStringLiteral("Msg#: 101"),
    kBegin, // 12
    QString(),
    kFull64,
    kPiece40,
    kPiece24,
    kLastData,
    QStringLiteral("=efgh"),
    QString(),
});

class ReceivedTransfer : public ::testing::TestWithParam<TransferCase>
{
};

// Unlike a sent message, which can be taken from the middle, the armour is taken from its begin
// line; the table shows clicks on other lines of the record refused.
TEST_P(ReceivedTransfer, TakesTheArmourFromTheBeginLine)
{
    const TransferCase& c = GetParam();
    const RecordTransfer got =
        vl::transferFromRecord(MessageRecord::Received, kReceived, c.caretLine);
    EXPECT_EQ(got.outcome, c.outcome);
    EXPECT_EQ(got.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedTransfer,
    ::testing::Values(
        TransferCase{"the message number line is refused", 1, RecordTransfer::Refused, {}},
        TransferCase{"an armour line is refused", 5, RecordTransfer::Refused, {}},
        TransferCase{
            "through the end line, wrapped lines joined, the header kept", 2,
            RecordTransfer::Transferred,
            lines({kBegin, QStringLiteral("Version: GnuPG v2"), QString(), kPiece40 + kPiece24,
                   kFull64, kLastData, QStringLiteral("=abcd"), kEnd})},
        TransferCase{"without an end line to the end of the record", 12,
                     RecordTransfer::Transferred,
                     lines({kBegin, QString(), kFull64, kPiece40 + kPiece24, kLastData,
                            QStringLiteral("=efgh")})},
        TransferCase{"beyond the record nothing happens", 99, RecordTransfer::NoLine, {}}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

// The download marks a body line that reads as a line of the file's own with one ">" more; the
// transfer takes it off again, and leaves every other line as it stands.
TEST(ReceivedTransfer, TakesOffTheMarkOfLinesThatReadAsTheFilesOwn)
{
    // The begin line is at index 1, which is the caret line used below. Of the three lines with a
    // mark, the first two lose one ">" and the plain quote keeps its own.
    const QStringList record{QStringLiteral("Msg#: 5"),
                             kBegin,
                             QStringLiteral(">Msg#: 5"),
                             QStringLiteral(">>Download date: 01/02/2026"),
                             QStringLiteral("> plain quote"),
                             QStringLiteral("=abcd"),
                             kEnd};
    const RecordTransfer got = vl::transferFromRecord(MessageRecord::Received, record, 1);
    // Stops the test on any other outcome, as the checks below only make sense for a transfer.
    ASSERT_EQ(got.outcome, RecordTransfer::Transferred);
    EXPECT_EQ(got.lines,
              (QStringList{kBegin, QStringLiteral("Msg#: 5"),
                           QStringLiteral(">Download date: 01/02/2026"),
                           QStringLiteral("> plain quote"), QStringLiteral("=abcd"), kEnd}));
    EXPECT_EQ(got.sourceLines, 6);
}

struct RejoinCase
{
    const char* what;
    QStringList before;
    QStringList after;
};

void PrintTo(const RejoinCase& c, std::ostream* os)
{
    *os << c.what;
}

// A case whose lines come out as they went in.
RejoinCase untouched(const char* what, const QStringList& lines)
{
    // The parameter hides the helper function of the same name here. Using one list for both sides
    // means the input and the expected result cannot drift apart.
    return {what, lines, lines};
}

class Rejoin : public ::testing::TestWithParam<RejoinCase>
{
};

TEST_P(Rejoin, JoinsWrappedArmourLinesOnly)
{
    // The function changes the list in place and the parameter is const, so it works on a copy.
    QStringList got = GetParam().before;
    vl::rejoinWrappedArmourLines(got);
    EXPECT_EQ(got, GetParam().after);
}

// Ends the data of a block, which makes the line above it the last data line.
const QString kChecksum = QStringLiteral("=abcd");
// At 30 characters it is short enough to be joined, so it stays apart only because it is the last
// data line.
const QString kTail = repeated('T', 30);

// The expected lists fit one rule read from the bottom up: a data line under 64 characters goes
// onto the data line above, except the last one before the checksum, the end line or the end of
// the list. So 64, 10, 5 becomes 74, 5, as a short line moves up even onto a full one. With 20,
// 20, 24 the 24 moves up to make 44, which is still short and moves up again to make 64. Header
// lines and empty lines neither move nor take anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rejoin,
    ::testing::Values(
        RejoinCase{"a 40 and a 24 character piece make one line of 64",
                   lines({kBegin, QString(), kPiece40, kPiece24, kTail, kChecksum, kEnd}),
                   lines({kBegin, QString(), kPiece40 + kPiece24, kTail, kChecksum, kEnd})},
        untouched("lines of exactly 64 are never joined",
                  lines({kBegin, QString(), kFull64, kFull64, kTail, kChecksum, kEnd})),
        RejoinCase{
            "a run of pieces collapses into the line above",
            lines({kBegin, QString(), repeated('p', 20), repeated('q', 20), repeated('r', 24),
                   kTail, kChecksum, kEnd}),
            lines({kBegin, QString(), repeated('p', 20) + repeated('q', 20) + repeated('r', 24),
                   kTail, kChecksum, kEnd})},
        RejoinCase{"the last data line, the checksum and the end line are never joined",
                   lines({kBegin, QString(), kFull64, repeated('s', 10), repeated('t', 5),
                          kChecksum, kEnd}),
                   lines({kBegin, QString(), kFull64 + repeated('s', 10), repeated('t', 5),
                          kChecksum, kEnd})},
        untouched("already whole: nothing changes",
                  lines({kBegin, QStringLiteral("Version: GnuPG v2"), QString(), kFull64, kFull64,
                         kTail, kChecksum, kEnd})),
        untouched("armour headers stay on lines of their own",
                  lines({kBegin, QStringLiteral("Version: GnuPG v2"),
                         QStringLiteral("Comment: a comment"), QString(), kFull64, kTail, kChecksum,
                         kEnd})),
        untouched("nothing is joined onto a header line",
                  lines({kBegin, QStringLiteral("Version: GnuPG v2"), kPiece40, kFull64, kTail,
                         kChecksum, kEnd})),
        untouched("nothing is joined onto the empty line that ends the headers",
                  lines({kBegin, QStringLiteral("Version: GnuPG v2"), QString(), kPiece40, kPiece24,
                         kChecksum, kEnd})),
        untouched("an empty line inside the data takes nothing and is not joined",
                  lines({kBegin, QString(), kPiece40, QString(), kPiece24, kTail, kChecksum,
                         kEnd})),
        RejoinCase{
            "lines after the end line are not touched, however many",
            lines({QStringLiteral("Hi"), kBegin, QString(), kPiece40, kPiece24, kTail, kChecksum,
                   kEnd, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QString()}),
            lines({QStringLiteral("Hi"), kBegin, QString(), kPiece40 + kPiece24, kTail, kChecksum,
                   kEnd, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"),
                   QString()})},
        RejoinCase{"without a checksum the data ends at the end line",
                   lines({kBegin, QString(), kPiece40, kPiece24, kTail, kEnd, QStringLiteral("x"),
                          QStringLiteral("y"), QStringLiteral("z")}),
                   lines({kBegin, QString(), kPiece40 + kPiece24, kTail, kEnd, QStringLiteral("x"),
                          QStringLiteral("y"), QStringLiteral("z")})},
        RejoinCase{
            "every block of several is joined on its own",
            lines({kBegin, QString(), kPiece40, kPiece24, kTail, kChecksum, kEnd,
                   QStringLiteral("between"), kBegin, QString(), kPiece24, kPiece24, kTail, kEnd}),
            lines({kBegin, QString(), kPiece40 + kPiece24, kTail, kChecksum, kEnd,
                   QStringLiteral("between"), kBegin, QString(), kPiece24 + kPiece24, kTail,
                   kEnd})},
        untouched("a clear-signed message is left whole",
                  lines({QStringLiteral("-----BEGIN PGP SIGNED MESSAGE-----"),
                         QStringLiteral("Hash: SHA512"), QString(),
                         QStringLiteral("Gr\u00FC\u00DFe aus M\u00FCnchen"),
                         QStringLiteral("short"), QStringLiteral("- -----BEGIN PGP MESSAGE-----"),
                         QString(), kPiece24, kPiece24, kTail,
                         QStringLiteral("- -----END PGP MESSAGE-----"),
                         QStringLiteral("-----BEGIN PGP SIGNATURE-----"), QString(), kPiece40,
                         kPiece24, kChecksum, QStringLiteral("-----END PGP SIGNATURE-----")})),
        untouched("plain text is left whole",
                  lines({QStringLiteral("Hello"), QStringLiteral("there"), kTail, kTail, kTail})),
        RejoinCase{"a block left open runs to the end, its last line never joined",
                   lines({kBegin, QString(), kPiece40, kPiece24, repeated('e', 10)}),
                   lines({kBegin, QString(), kPiece40 + kPiece24, repeated('e', 10)})}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

TEST(MessageRecordFile, LoadsWithLfLineEndsAndTellsAMissingFile)
{
    QTemporaryDir dir;
    // Has to come before messageRecordPath, whose result is built on this folder.
    vl::setProgramFolder(dir.path());
    const QString path = vl::messageRecordPath(MessageRecord::Received);
    // The name is appended without a slash of its own, so programFolder() has to end with one.
    EXPECT_EQ(path, vl::programFolder() + QStringLiteral("System/ReceivedMsgs.txt"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("System")));
    // Must run before the file is written. The System folder already exists here, so it is the
    // file alone that is missing.
    EXPECT_FALSE(vl::loadMessageRecord(path));
    vl::test::writeAll(path, "Msg#: 1\r\nline\r\n");
    // Each CR LF on disk comes back as a single LF, and the line end after the last line is kept.
    EXPECT_EQ(vl::loadMessageRecord(path), QStringLiteral("Msg#: 1\nline\n"));
}

} // namespace
