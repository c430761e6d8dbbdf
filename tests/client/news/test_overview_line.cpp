/*
 * Checks how one tab-separated overview line is split and how its line count is held against a
 * limit. Parsing takes the number, subject, date and line count from fields 1, 2, 4 and 8. Numbers
 * it cannot read come back empty instead of failing the whole line, and the limit check lets such
 * a line pass.
 */
#include "news/overview_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace vl {
namespace {

// In the optional members, nullopt means the field was missing or unreadable, which is not the
// same as 0.
struct ParseCase
{
    const char* name;
    std::string line;
    std::optional<std::int64_t> number;
    std::string subject;
    std::string date;
    std::optional<std::int64_t> lines;
};

class ParseOverviewLine : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseOverviewLine, TakesTheFieldsBetweenTabs)
{
    const ParseCase& c = GetParam();
    const OverviewLine parsed = parseOverviewLine(c.line);
    EXPECT_EQ(parsed.number, c.number);
    EXPECT_EQ(parsed.subject, c.subject);
    EXPECT_EQ(parsed.date, c.date);
    EXPECT_EQ(parsed.lines, c.lines);
}

// Fields hold their places even when empty, as the sixth does in most lines. A number must be
// decimal throughout: "12a" is not read as 12, nor ".12" as a number at all. Fields missing at the
// end give empty text, as in "42", and 5000000000 needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOverviewLine,
    ::testing::Values(
        ParseCase{"NineFields", "1001\tSubj\tme@x\tMon, 21 Dec 2026\t<a@b>\t\t2048\t40\tXref: x",
                  1001, "Subj", "Mon, 21 Dec 2026", 40},
        // Field 8 is last: it may be cut short, so it is not read.
        ParseCase{"EightFields", "7\tS\tf\td\t<m>\t\t100\t999", 7, "S", "d", std::nullopt},
        // An empty ninth field still follows field 8.
        ParseCase{"EmptyNinthField", "7\tS\tf\td\t<m>\t\t100\t999\t", 7, "S", "d", 999},
        ParseCase{"LinesNotANumber", "7\tS\tf\td\t<m>\t\t100\t12a\tx", 7, "S", "d", std::nullopt},
        // A "|" is text, not a separator: the fields after it keep their places.
        ParseCase{"BarInSubjectAndFrom", "8\ta|b|c\tNym | Anon\tthe date\t<m>\t\t1\t55\tx", 8,
                  "a|b|c", "the date", 55},
        ParseCase{"TrimsControlsAroundFields", "9\t \x01 subject\x1f\tf\t  date \t<m>", 9,
                  "subject", "date", std::nullopt},
        ParseCase{"NumberNotDecimal", ".12\tS\tf\td", std::nullopt, "S", "d", std::nullopt},
        ParseCase{"NumberOnly", "42", 42, "", "", std::nullopt},
        ParseCase{"LargeNumber", "5000000000\tS", 5000000000LL, "S", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExceedsLengthLimit, OnlyLinesAboveAPositiveLimitCount)
{
    // Sets just the line count, since the check is expected to depend on nothing else in the line.
    const auto withLines = [](std::optional<std::int64_t> lines) {
        OverviewLine line;
        line.lines = lines;
        return line;
    };
    EXPECT_FALSE(exceedsLengthLimit(withLines(100), 100)); // equal passes
    EXPECT_TRUE(exceedsLengthLimit(withLines(101), 100));
    EXPECT_FALSE(exceedsLengthLimit(withLines(5000), 0)); // 0 switches it off
    // A negative limit switches the check off just as 0 does, so 5000 lines pass.
    EXPECT_FALSE(exceedsLengthLimit(withLines(5000), -1));
    EXPECT_FALSE(exceedsLengthLimit(withLines(std::nullopt), 1)); // unreadable is within
}

} // namespace
} // namespace vl
