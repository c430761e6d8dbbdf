/*
 * Checks the arithmetic that brings a stored message number into the range of a group, using a
 * table of cases, and the small rules around it: two captions, the first group change, and when a
 * double click counts. Each table row is a test of its own, named after its description.
 */
#include "file_helpers.h"
#include "news/watermark.h"
#include "qt_printers.h"

#include <QStringList>
#include <cctype>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

struct RangeCase
{
    const char* what;
    qint64 watermark;
    qint64 groupHigh;
    qint64 maxMsgsDl;
    qint64 expected;
};

class WatermarkRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(WatermarkRange, IsBroughtIntoRangeOfTheServersHighest)
{
    const RangeCase& c = GetParam();
    EXPECT_EQ(vl::MsgNoToDL(c.watermark, c.groupHigh, c.maxMsgsDl), c.expected) << c.what;
}

// One more than a signed 32-bit number can hold, so results built on it show any narrowing.
constexpr qint64 k2p31 = qint64(1) << 31;
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// The expected results follow one rule: a watermark of 0, one above the highest, or a limit of 0
// or less gives the highest; otherwise the result is the larger of the watermark and highest minus
// limit. With 5000 and 300, 4699 is raised to 4700 while 4900 stays. In the row with -3, highest
// minus watermark would overflow 64 bits, so the gap cannot simply be subtracted.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatermarkRange,
    ::testing::Values(
        RangeCase{"zero takes the highest", 0, 5000, 300, 5000},
        RangeCase{"above the highest (renumbered server)", 6000, 5000, 300, 5000},
        RangeCase{"more than the limit below", 4000, 5000, 300, 4700},
        RangeCase{"within the limit keeps its value", 4900, 5000, 300, 4900},
        RangeCase{"exactly the limit below keeps its value", 4700, 5000, 300, 4700},
        RangeCase{"one more than the limit below", 4699, 5000, 300, 4700},
        RangeCase{"equal to the highest", 5000, 5000, 300, 5000},
        RangeCase{"a limit of 0 always takes the highest", 4999, 5000, 0, 5000},
        RangeCase{"numbers above 2^31 are held whole", k2p31 + 10, k2p31 + 500, 300, k2p31 + 200},
        RangeCase{"a 32-bit watermark below a 64-bit highest", 1000, k2p31 + 5000, 300,
                  k2p31 + 4700},
        RangeCase{"an empty group", 0, 0, 300, 0},
        RangeCase{"a limit below 0 takes the highest", 4000, 5000, -7, 5000},
        RangeCase{"a gap too large to hold is over the limit", -3, kMax, 300, kMax - 300},
        RangeCase{"the highest possible number within the limit", kMax - 10, kMax, 300, kMax - 10}),
    [](const auto& info) { return vl::test::testNameFrom(info.param.what); });

TEST(WatermarkLabels, ShowTheNumbersInDecimalWithoutSeparators)
{
    EXPECT_EQ(vl::serverHighCaption(k2p31 * 3), QStringLiteral("SvrHigh: 6442450944"));
    EXPECT_EQ(vl::lastWatermarkCaption(4700), QStringLiteral("Last WM: 4700"));
}

TEST(NewsGroupChange, TheRestoreAtStartPassesAndEveryLaterChangeResets)
{
    // The rule object keeps state: its first call answers false, and the calls after it answer
    // true.
    vl::NewsGroupChangeRule rule;
    EXPECT_FALSE(rule.changeResetsWatermark());
    EXPECT_TRUE(rule.changeResetsWatermark());
    EXPECT_TRUE(rule.changeResetsWatermark());
}

TEST(WatermarkLabels, DoubleClickActsOnlyWhenNoPanelCoversTheWindow)
{
    EXPECT_TRUE(vl::labelDoubleClickSetsWatermark(false, false));
    EXPECT_FALSE(vl::labelDoubleClickSetsWatermark(true, false));
    EXPECT_FALSE(vl::labelDoubleClickSetsWatermark(false, true));
}

} // namespace
