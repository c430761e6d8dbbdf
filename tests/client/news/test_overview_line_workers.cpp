#include "news/overview_line_workers.h"
#include "processor_mask.h"
#include "usable_processors.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl {
namespace {

struct Handed
{
    std::string line;
    std::int64_t number;
    int kind;
    bool operator==(const Handed&) const = default;
};

void PrintTo(const Handed& h, std::ostream* os)
{
    *os << h.line << " / " << h.number << " / " << h.kind;
}

std::string lineFor(int n)
{
    return std::to_string(n) + "\tsubject " + std::to_string(n);
}

// Lines "n\tsubject n" for n = 0 .. count-1, queued in blocks of blockLines from one reused
// block. The work gives kind 1 to every seventh line, 2 to every eleventh and raises for every
// thirteenth (which then comes to nothing).
std::vector<Handed> runWorkers(std::size_t threads, int count, int blockLines, int collectEvery)
{
    std::vector<Handed> handed;
    OverviewLineWorkers workers(
        [](std::string_view line) {
            const int n = std::stoi(std::string(line.substr(0, line.find('\t'))));
            if (n % 13 == 0)
                throw std::runtime_error("failed");
            return OverviewLineWorkers::Outcome{n, n % 7 == 0 ? 1 : n % 11 == 0 ? 2 : 0};
        },
        [&](std::string_view line, OverviewLineWorkers::Outcome outcome) {
            handed.push_back({std::string(line), outcome.number, outcome.kind});
        },
        threads);
    LineBlock block;
    for (int n = 0; n < count; ++n) {
        block.append(lineFor(n));
        // The last block is queued even when it is short: 20000 lines in blocks of 97 fill 206
        // blocks and leave 18 lines over.
        if (int(block.size()) == blockLines || n == count - 1) {
            workers.queue(block);
            EXPECT_TRUE(block.empty()); // taken over whole
            if (collectEvery > 0 && n % collectEvery == 0)
                workers.collectReady();
        }
    }
    workers.collectAll();
    return handed;
}

TEST(OverviewLineWorkers, HandBackTheLinesThatMatterInTheOrderQueued)
{
    constexpr int kLines = 20000; // many times the blocks they hold at once
    std::vector<Handed> expected;
    for (int n = 0; n < kLines; ++n) {
        if (n % 13 != 0 && (n % 7 == 0 || n % 11 == 0))
            expected.push_back({lineFor(n), n, n % 7 == 0 ? 1 : 2});
    }
    struct Case
    {
        std::size_t threads;
        int blockLines;
        int collectEvery;
    };
    // A thread count of 0 is accepted too and must give the same list.
    const Case cases[] = {{0, 100, 0}, {1, 1, 1},   {3, 1, 0},
                          {4, 97, 0},  {4, 250, 1}, {4, 1000, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, blocks of " << c.blockLines
                                        << ", collect every " << c.collectEvery);
        EXPECT_EQ(runWorkers(c.threads, kLines, c.blockLines, c.collectEvery), expected);
    }
}

TEST(OverviewLineWorkers, StopCleanlyWithOutcomesNotCollected)
{
    int handed = 0;
    {
        OverviewLineWorkers workers(
            [](std::string_view) {
                return OverviewLineWorkers::Outcome{1, 1};
            },
            [&](std::string_view, OverviewLineWorkers::Outcome) { ++handed; }, 4);
        LineBlock block;
        for (int n = 0; n < 3000; ++n) {
            block.append("1\tx");
            // 3000 lines make 46 full blocks; the last 56 lines stay in the block and are not
            // queued.
            if (block.size() == 64)
                workers.queue(block);
        }
    }
    EXPECT_LE(handed, 3000);
}

// Under taskset -c 0 the work runs inline; with more processors one is left for the reader.
TEST(OverviewLineWorkers, ThreadsFollowTheProcessorsTheProcessMayUse)
{
    struct Case
    {
        int processors;
        std::size_t threads;
    };
    const int unrestricted = usableProcessors();
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{8, 4}}) {
        SCOPED_TRACE(testing::Message() << c.processors << " processors in the mask");
        std::size_t threads = 99;
        if (!test::onFirstProcessors(c.processors,
                                     [&] { threads = OverviewLineWorkers::defaultThreads(); }))
            continue;                     // the machine has fewer
        if (c.processors <= unrestricted) // else a control group's quota cuts further
            EXPECT_EQ(threads, c.threads);
        else
            EXPECT_LT(threads, c.threads);
    }
}

} // namespace
} // namespace vl
