#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vl {

// Runs the subject tests of a scan on a worker thread while the caller goes on reading, and
// hands each result back on the caller's thread in the order the lines were queued. Each queued
// line is copied, so the caller may reuse its buffer at once; at most a few batches of lines are
// held at any time, however many are queued. The test is only ever called from one thread at a
// time. On a machine with a single processor the tests run in queue() itself.
class SubjectTestPipeline
{
public:
    using Test = std::function<bool(std::string_view subject)>;
    // The queued line (its copy), its subject within it, and the test's answer. A test that
    // raises counts as no.
    using Decided =
        std::function<void(std::string_view line, std::string_view subject, bool forUser)>;

    SubjectTestPipeline(Test test, Decided decided);
    SubjectTestPipeline(const SubjectTestPipeline&) = delete;
    SubjectTestPipeline& operator=(const SubjectTestPipeline&) = delete;
    // Stops the worker; results not yet handed back are dropped.
    ~SubjectTestPipeline();

    // Queues the test of subject, a view into line. May hand back earlier results, and waits
    // when the batches are all in use.
    void queue(std::string_view line, std::string_view subject);
    // Hands back every result that is ready, without waiting.
    void collectReady();
    // Waits for every queued test and hands back its result.
    void collectAll();

private:
    enum class State
    {
        Free,      // the caller may fill it
        Submitted, // the worker's to test
        Tested     // results ready for the caller
    };
    struct Entry
    {
        std::size_t line;
        std::size_t lineSize;
        std::size_t subject;
        std::size_t subjectSize;
    };
    struct Batch
    {
        State state = State::Free;
        std::string text;
        std::vector<Entry> entries;
        std::vector<char> answers;
    };
    static constexpr std::size_t kBatches = 4;
    static constexpr std::size_t kBatchLines = 1024;

    bool safeTest(std::string_view subject) const;
    void submitFilling();
    void handBack(Batch& batch);
    void waitAndHandBack(std::size_t index);
    void work();

    Test test_;
    Decided decided_;
    Batch batches_[kBatches];
    std::size_t filling_ = 0; // the batch being filled (counted from the first, not wrapped)
    std::size_t oldest_ = 0;  // the oldest batch not yet handed back
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace vl
