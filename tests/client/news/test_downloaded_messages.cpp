/*
 * Checks the lines that DownloadedMessages produces for the received-messages file. The
 * parameterized test puts one body between two fixed records, joins receivedLines() into a file
 * and has readReceivedRecords take it apart again; the last test covers the lines that are
 * deliberately left out, which the round-trip cases therefore avoid.
 */
#include "file_helpers.h"
#include "news/downloaded_messages.h"
#include "qt_printers.h"
#include "received_file_reader.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

struct RoundTripCase
{
    // Also the source of the test's name, through testNameFrom.
    const char* what;
    QByteArray body;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// its raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.what;
}

class ReceivedRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// Every body whose lines the format keeps reads back from the file as it was downloaded, among
// other records, and none of its lines reads as a line of the file's own.
TEST_P(ReceivedRoundTrip, TheBodyReadsBackAsDownloaded)
{
    DownloadedMessages store;
    // The neighbours on both sides show whether the body under test runs into the next record or
    // takes lines from the one before.
    store.append(41, QByteArray("before\r\n"));
    store.append(42, GetParam().body);
    store.append(43, QByteArray("-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n"));
    QByteArray file = "Download date: 01/02/2026 10:00:00\r\n";
    int markers = 0;
    for (const QByteArray& line : store.receivedLines()) {
        file += line + "\r\n";
        // Three appended messages must give three record lines; a fourth would be a body line such
        // as "Msg#: 99" that reached the file unmarked.
        markers += line.startsWith(kReceivedRecordPrefix) ? 1 : 0;
    }
    EXPECT_EQ(markers, 3) << file.toStdString();
    const std::vector<test::ReceivedRecord> back = test::readReceivedRecords(file);
    ASSERT_EQ(back.size(), 3u) << file.toStdString();
    EXPECT_EQ(back[0].number, 41);
    EXPECT_EQ(back[0].body, "before\r\n");
    EXPECT_EQ(back[1].number, 42);
    EXPECT_EQ(back[1].body, GetParam().body) << file.toStdString();
    EXPECT_EQ(back[2].body, "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n");
}

// First lines get several cases because plain text shares the line with the number: "42 apples" in
// record 42 would read as "Msg#: 4242 apples". Literals are split after a hex escape where the
// next character is itself a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedRoundTrip,
    ::testing::Values(
        RoundTripCase{"plain text", "Hello there\r\nsecond line\r\n"},
        RoundTripCase{"a body line that reads as a record", "text\r\nMsg#: 99\r\nmore\r\n"},
        RoundTripCase{"a body line already marked", "text\r\n>Msg#: 99\r\n>>Msg#: 9\r\n"},
        RoundTripCase{"a body line that reads as a download date",
                      "text\r\nDownload date: 12/21/2026 14:03:02\r\n"},
        RoundTripCase{"a first line that reads as a record", "Msg#: 7\r\nrest\r\n"},
        RoundTripCase{"a first line that begins with a digit", "42 apples\r\nrest\r\n"},
        RoundTripCase{"a first line that begins with a quote", "> quoted\r\nreply\r\n"},
        RoundTripCase{"an empty first line", "\r\nafter it\r\n"},
        RoundTripCase{
            "an empty first line before the armour",
            "\r\n-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n-----END PGP MESSAGE-----\r\n"},
        RoundTripCase{"the armour from the first line",
                      "-----BEGIN PGP MESSAGE-----\r\nVersion: 2\r\n\r\nAAAA\r\n=abcd\r\n"
                      "-----END PGP MESSAGE-----\r\n"},
        RoundTripCase{"a line that begins with the old marker", ":::7\r\n:::\r\nend\r\n"},
        RoundTripCase{"utf8 and latin1 bytes", "Gr\xc3\xbc\xc3\x9f"
                                               "e\r\ncaf\xe9 \xa3"
                                               "5\r\n"},
        RoundTripCase{"empty lines inside and at the end", "a\r\n\r\n\r\nb\r\n\r\n"}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

// A body line that holds ":::" after its first character never reaches the file, wherever the
// first ":::" stands; one that holds it only at its start does.
TEST(ReceivedLines, ALineWithTheOldMarkerAfterItsFirstCharacterIsLeftOut)
{
    DownloadedMessages store;
    // "::::" goes because ":::" also stands at its second character; ":::" and ":::kept" have it
    // at the start only and stay.
    store.append(5, QByteArray("first\r\n:::a:::\r\na:::\r\n::::\r\n:::\r\n:::kept\r\nx:::\r\n"));
    EXPECT_EQ(store.receivedLines(), (QByteArrayList{"Msg#: 5first", ":::", ":::kept"}));
}

} // namespace
} // namespace vl
