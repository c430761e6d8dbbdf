/*
 * Checks the count of usable processors from the inside out: the reading of one cpu.max text, the
 * search for the smallest quota from a process's control group up to the top of the mounted
 * hierarchy, and the final count under an affinity mask. The first two are driven by tables of
 * cases, the second on a made-up system root in a temporary folder, so their results do not depend
 * on the machine. The last runs against the real system and allows for its limits.
 */
#include "processor_mask.h"
#include "usable_processors.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace vl {
namespace {

struct QuotaCase
{
    const char* cpuMax;
    // No value means that the text sets no limit or cannot be read as one.
    std::optional<int> processors;
};

class ProcessorsInQuota : public testing::TestWithParam<QuotaCase>
{
};

TEST_P(ProcessorsInQuota, RoundsTheQuotaUpToWholeProcessors)
{
    EXPECT_EQ(processorsInQuota(GetParam().cpuMax), GetParam().processors);
}

// The quota is divided by the period and rounded up: 150000 / 100000 = 1.5 gives 2, and 1000 /
// 1000000 gives 1, so even a tiny quota leaves one processor. A missing or zero period, a negative
// quota and a number with letters after it give no limit, just as "max" does.
INSTANTIATE_TEST_SUITE_P(
    CpuMaxTexts, ProcessorsInQuota,
    testing::Values(QuotaCase{"max 100000\n", std::nullopt}, QuotaCase{"200000 100000\n", 2},
                    QuotaCase{"150000 100000\n", 2}, QuotaCase{"50000 100000\n", 1},
                    QuotaCase{"100000 100000", 1}, QuotaCase{"1000 1000000\n", 1},
                    QuotaCase{"", std::nullopt}, QuotaCase{"100000", std::nullopt},
                    QuotaCase{"100000 0", std::nullopt}, QuotaCase{"-5 100000", std::nullopt},
                    QuotaCase{"12x 100000", std::nullopt}));

// In these lines the fourth field is the part of the hierarchy that is mounted, the fifth is where
// it is mounted, and the file system type follows the lone dash. Only cgroup2 is the unified
// hierarchy.
constexpr char kUnifiedOnly[] =
    "22 1 0:21 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n";
// A hybrid system: the processor controller on the older hierarchy, none on the unified one.
constexpr char kHybrid[] =
    "25 24 0:23 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw,nsdelegate\n"
    "26 24 0:24 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:11 - cgroup cgroup rw,cpu,cpuacct\n";
// Inside a container whose mount shows only its own part of the hierarchy.
constexpr char kContainer[] =
    "30 29 0:26 /docker/c1 /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n";

struct GroupCase
{
    // Becomes part of the test's name, for which GoogleTest takes letters, digits and underscores
    // only.
    const char* name;
    const char* mountinfo;
    const char* cgroup;
    std::map<std::string, std::string> cpuMax; // folder under the system root: its cpu.max
    std::optional<int> processors;
};

class ProcessorsInGroupQuota : public testing::TestWithParam<GroupCase>
{
};

// Builds the two proc files and the cpu.max files of the case under a temporary root and hands
// that root over in place of "/". A folder that the case does not list has no cpu.max, which the
// search must pass over.
TEST_P(ProcessorsInGroupQuota, TakesTheSmallestQuotaOnTheWayToTheTop)
{
    const GroupCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path top = root.path().toStdString();
    // The file must be given without a leading slash: joining an absolute path to top would drop
    // top and write to the real system.
    const auto write = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((top / file).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // file before anything reads it.
        std::ofstream(top / file) << text;
    };
    write("proc/self/mountinfo", c.mountinfo);
    write("proc/self/cgroup", c.cgroup);
    for (const auto& [folder, text] : c.cpuMax)
        write(folder + "/cpu.max", text);
    EXPECT_EQ(processorsInGroupQuota(root.path().toStdString()), c.processors);
}

// In SmallestOfSeveral the groups allow 8, 3 and 6 processors, and the middle one decides. In
// InsideAContainer the mount shows /docker/c1 as its top, so that part is cut from
// /docker/c1/worker and the search starts at sys/fs/cgroup/worker. The quota of 2 lies on the
// mount point itself, which has to be read too.
INSTANTIATE_TEST_SUITE_P(
    Hierarchies, ProcessorsInGroupQuota,
    testing::Values(GroupCase{"NoQuota",
                              kUnifiedOnly,
                              "0::/user.slice/session-2.scope\n",
                              {{"sys/fs/cgroup/user.slice/session-2.scope", "max 100000\n"},
                               {"sys/fs/cgroup/user.slice", "max 100000\n"}},
                              std::nullopt},
                    GroupCase{"OnTheOwnGroup",
                              kUnifiedOnly,
                              "0::/app.slice/run.scope\n",
                              {{"sys/fs/cgroup/app.slice/run.scope", "150000 100000\n"},
                               {"sys/fs/cgroup/app.slice", "max 100000\n"}},
                              2},
                    GroupCase{"OnAGroupAbove",
                              kUnifiedOnly,
                              "0::/app.slice/run.scope\n",
                              {{"sys/fs/cgroup/app.slice/run.scope", "max 100000\n"},
                               {"sys/fs/cgroup/app.slice", "50000 100000\n"}},
                              1},
                    GroupCase{"SmallestOfSeveral",
                              kUnifiedOnly,
                              "0::/a/b/c\n",
                              {{"sys/fs/cgroup/a/b/c", "800000 100000\n"},
                               {"sys/fs/cgroup/a/b", "300000 100000\n"},
                               {"sys/fs/cgroup/a", "600000 100000\n"}},
                              3},
                    GroupCase{"HybridWithoutTheController",
                              kHybrid,
                              "1:cpu,cpuacct:/\n0::/user.slice\n",
                              {},
                              std::nullopt},
                    GroupCase{"InsideAContainer",
                              kContainer,
                              "0::/docker/c1/worker\n",
                              {{"sys/fs/cgroup/worker", "max 100000\n"},
                               {"sys/fs/cgroup", "200000 100000\n"}},
                              2},
                    GroupCase{"NoUnifiedHierarchy",
                              "26 24 0:24 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
                              "1:cpu:/\n",
                              {},
                              std::nullopt}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(UsableProcessors, FollowTheAffinityMask)
{
    // Taken before any mask is set, as the reference for the loop below.
    const int unrestricted = usableProcessors();
    EXPECT_GE(unrestricted, 1);
    const int available = int(test::allowedProcessors().size());
    for (const int count : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << count << " processors in the mask");
        int usable = 0;
        // The call reports false when the mask could not be set up, and that is accepted only if
        // more processors were asked for than are allowed: 3 with 2 available passes, 2 with 2
        // available does not. Where a quota gives 1 without a mask, a mask of 2 must also give
        // min(2, 1) = 1.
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
