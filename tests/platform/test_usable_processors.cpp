#include "processor_mask.h"
#include "usable_processors.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace vl {
namespace {

struct QuotaCase
{
    const char* cpuMax;
    std::optional<int> processors;
};

class ProcessorsInQuota : public testing::TestWithParam<QuotaCase>
{
};

TEST_P(ProcessorsInQuota, RoundsTheQuotaUpToWholeProcessors)
{
    EXPECT_EQ(processorsInQuota(GetParam().cpuMax), GetParam().processors);
}

INSTANTIATE_TEST_SUITE_P(
    CpuMaxTexts, ProcessorsInQuota,
    testing::Values(QuotaCase{"max 100000\n", std::nullopt}, QuotaCase{"200000 100000\n", 2},
                    QuotaCase{"150000 100000\n", 2}, QuotaCase{"50000 100000\n", 1},
                    QuotaCase{"100000 100000", 1}, QuotaCase{"1000 1000000\n", 1},
                    QuotaCase{"", std::nullopt}, QuotaCase{"100000", std::nullopt},
                    QuotaCase{"100000 0", std::nullopt}, QuotaCase{"-5 100000", std::nullopt},
                    QuotaCase{"12x 100000", std::nullopt}));

TEST(UsableProcessors, FollowTheAffinityMask)
{
    const int unrestricted = usableProcessors();
    EXPECT_GE(unrestricted, 1);
    const int available = int(test::allowedProcessors().size());
    for (const int count : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << count << " processors in the mask");
        int usable = 0;
        if (!test::onFirstProcessors(count, [&] { usable = usableProcessors(); })) {
            EXPECT_GT(count, available);
            continue;
        }
        // A control group's quota may cut further; it cuts the unrestricted count alike.
        EXPECT_EQ(usable, std::min(count, unrestricted));
    }
}

} // namespace
} // namespace vl
