/*
 * Tests the two text operations of the work area: quoting from the clicked line to the end, and
 * clearing with one text kept for undo. Both change their arguments in place. AddQuotePrefix also
 * sets the start line back to -1, which is why a second call leaves the text as it is.
 */
#include "file_helpers.h"
#include "qt_printers.h"
#include "workarea/work_area_text.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase
{
    const char* what;
    const char* text;
    int startLine;
    const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os)
{
    *os << c.what;
}

class QuotePrefix : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(QuotePrefix, QuotesFromTheCaretLineToTheEndOnce)
{
    const QuoteCase& c = GetParam();
    QString text = QString::fromUtf8(c.text);
    std::int32_t startLine = c.startLine;
    vl::AddQuotePrefix(text, startLine);
    EXPECT_EQ(text, QString::fromUtf8(c.quoted));
    EXPECT_EQ(startLine, -1);

    // Without a new click in the work area a second use changes nothing.
    vl::AddQuotePrefix(text, startLine);
    EXPECT_EQ(text, QString::fromUtf8(c.quoted));
}

// Start lines count from 0. A line that already begins with > gets a bare > in front, so > quoted
// becomes >> quoted, while other lines, empty ones included, get > and a blank. A closing line
// break does not count as a further line to quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotePrefix,
    ::testing::Values(QuoteCase{"before any click", "one\ntwo", -1, "one\ntwo"},
                      QuoteCase{"third line of five", "one\ntwo\n> quoted\n\nfive", 2,
                                "one\ntwo\n>> quoted\n> \n> five"},
                      QuoteCase{"from the first line", "a\n>b", 0, "> a\n>>b"},
                      QuoteCase{"a closing line break opens no line", "a\nb\n", 1, "a\n> b\n"},
                      QuoteCase{"caret on the empty line after the last", "a\n", 1, "a\n"},
                      QuoteCase{"an empty work area has no line", "", 0, ""},
                      QuoteCase{"a line of blanks", "x\n  ", 1, "x\n>   "}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

TEST(ClearWorkArea, KeepsTheLastTextThatWasClearedForUndo)
{
    QString work = QStringLiteral("first text");
    QString undo;
    vl::ClearWorkArea(work, undo);
    EXPECT_TRUE(work.isEmpty());
    EXPECT_EQ(undo, QStringLiteral("first text"));
    vl::ClearWorkArea(work, undo); // clearing the empty work area keeps the first clear's text
    EXPECT_EQ(undo, QStringLiteral("first text"));
}

} // namespace
