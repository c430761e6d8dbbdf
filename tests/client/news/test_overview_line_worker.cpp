/*
 * Drives an OverviewLineWorker through its two callbacks: one turns a line into an Outcome, the
 * other receives the line again together with that outcome. runWorker queues numbered lines,
 * collecting along the way or just at the end, and returns what was handed back, which the first
 * test compares with a list worked out without the worker. The second test destroys a worker on
 * which no collect call was made.
 */
#include "news/overview_line_worker.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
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

// Lines "n\tsubject n" for n = 0 .. count-1, queued from one reused buffer. The work gives kind
// 1 to every seventh line and raises for every thirteenth.
std::vector<Handed> runWorker(int count, int collectEvery)
{
    std::vector<Handed> handed;
    // A default id means that no work has run yet: the first call stores its thread here and each
    // later call is compared with it.
    std::thread::id workThread;
    bool oneThread = true;
    OverviewLineWorker worker(
        [&](std::string_view line) {
            if (workThread == std::thread::id())
                workThread = std::this_thread::get_id();
            oneThread = oneThread && workThread == std::this_thread::get_id();
            const int n = std::stoi(std::string(line.substr(0, line.find('\t'))));
            if (n % 13 == 0)
                throw std::runtime_error("failed");
            return OverviewLineWorker::Outcome{n, n % 7 == 0 ? 1 : 0};
        },
        [&](std::string_view line, OverviewLineWorker::Outcome outcome) {
            handed.push_back({std::string(line), outcome.number, outcome.kind});
        });
    std::string buffer;
    for (int n = 0; n < count; ++n) {
        buffer = std::to_string(n) + "\tsubject " + std::to_string(n);
        worker.queue(buffer);
        buffer.assign(buffer.size(), '#'); // the caller's buffer is reused at once
        if (collectEvery > 0 && n % collectEvery == 0)
            worker.collectReady();
    }
    // Must come before handed is returned and oneThread is read, since lines may still be waiting
    // for their outcome.
    worker.collectAll();
    EXPECT_TRUE(oneThread);
    return handed;
}

TEST(OverviewLineWorker, HandsBackEveryOutcomeInTheOrderQueued)
{
    constexpr int kLines = 10000; // many times the batches it holds at once
    std::vector<Handed> expected;
    for (int n = 0; n < kLines; ++n) {
        const bool raised = n % 13 == 0;
        expected.push_back({std::to_string(n) + "\tsubject " + std::to_string(n), raised ? 0 : n,
                            !raised && n % 7 == 0 ? 1 : 0});
    }
    for (const int collectEvery : {0, 1, 500}) {
        SCOPED_TRACE(collectEvery);
        EXPECT_EQ(runWorker(kLines, collectEvery), expected);
    }
}

TEST(OverviewLineWorker, StopsCleanlyWithOutcomesNotCollected)
{
    int handed = 0;
    {
        OverviewLineWorker worker([](std::string_view) { return OverviewLineWorker::Outcome{}; },
                                  [&](std::string_view, OverviewLineWorker::Outcome) { ++handed; });
        for (int n = 0; n < 3000; ++n)
            worker.queue("1\tx");
    }
    // Without a collect call the exact count is not fixed; it may just never exceed the lines
    // queued.
    EXPECT_LE(handed, 3000);
}

} // namespace
} // namespace vl
