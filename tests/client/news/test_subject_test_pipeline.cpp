/*
 * Queues numbered lines with their subjects in a SubjectTestPipeline and checks the yes-or-no
 * answers it hands back. One callback judges a subject, and the other receives the line, the
 * subject and the answer. runPipeline collects at a chosen rate and returns the answers, which
 * must equal a list worked out directly, in the same order. A second test destroys a pipeline on
 * which no collect call was made.
 */
#include "news/subject_test_pipeline.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

struct Answer
{
    std::string line;
    std::string subject;
    bool forUser;
    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os)
{
    *os << a.line << " / " << a.subject << " / " << a.forUser;
}

// Lines "n\tsubject n" for n = 0 .. count-1, queued from one reused buffer; every seventh
// subject is the user's and every thirteenth test raises.
std::vector<Answer> runPipeline(int count, int collectEvery)
{
    std::vector<Answer> answers;
    // Still the default id until the first subject is tested; later calls must run on the thread
    // stored then.
    std::thread::id testThread;
    bool oneThread = true;
    SubjectTestPipeline pipeline(
        [&](std::string_view subject) {
            if (testThread == std::thread::id())
                testThread = std::this_thread::get_id();
            oneThread = oneThread && testThread == std::this_thread::get_id();
            // Skips the 8 characters of "subject ", so "subject 12" gives 12.
            const int n = std::stoi(std::string(subject.substr(8)));
            if (n % 13 == 0)
                throw std::runtime_error("failed");
            return n % 7 == 0;
        },
        [&](std::string_view line, std::string_view subject, bool forUser) {
            answers.push_back({std::string(line), std::string(subject), forUser});
        });
    std::string buffer;
    for (int n = 0; n < count; ++n) {
        buffer = std::to_string(n) + "\tsubject " + std::to_string(n);
        // The subject is a view into the same buffer as the line, so overwriting the buffer below
        // spoils both unless the pipeline has kept its own text.
        pipeline.queue(buffer, std::string_view(buffer).substr(buffer.find('\t') + 1));
        buffer.assign(buffer.size(), '#'); // the caller's buffer is reused at once
        if (collectEvery > 0 && n % collectEvery == 0)
            pipeline.collectReady();
    }
    pipeline.collectAll();
    EXPECT_TRUE(oneThread);
    return answers;
}

TEST(SubjectTestPipeline, HandsBackEveryAnswerInTheOrderQueued)
{
    constexpr int kLines = 10000; // many times the batches it holds at once
    std::vector<Answer> expected;
    // A test that raises counts as "not the user's": subject 91 divides by 7 and by 13 and is
    // expected as false, as is subject 0.
    for (int n = 0; n < kLines; ++n)
        expected.push_back({std::to_string(n) + "\tsubject " + std::to_string(n),
                            "subject " + std::to_string(n), n % 7 == 0 && n % 13 != 0});
    // 0 leaves the collecting to the end, 1 collects after each line, and 500 after every 500th.
    for (const int collectEvery : {0, 1, 500}) {
        SCOPED_TRACE(collectEvery);
        EXPECT_EQ(runPipeline(kLines, collectEvery), expected);
    }
}

TEST(SubjectTestPipeline, StopsCleanlyWithAnswersNotCollected)
{
    int decided = 0;
    {
        SubjectTestPipeline pipeline([](std::string_view) { return true; },
                                     [&](std::string_view, std::string_view, bool) { ++decided; });
        const std::string_view line = "1\tx";
        for (int n = 0; n < 3000; ++n)
            pipeline.queue(line, line.substr(2));
    }
    EXPECT_LE(decided, 3000);
}

} // namespace
} // namespace vl
