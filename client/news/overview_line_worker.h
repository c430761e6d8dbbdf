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

// Runs the work on each overview line of a scan (parsing it, testing its subject) on a worker
// thread while the caller goes on reading, and hands each line with its outcome back on the
// caller's thread in the order the lines were queued. Each queued line is copied, so the caller
// may reuse its buffer at once; at most a few batches of lines are held at any time, however many
// are queued. The work is only ever called from one thread at a time. On a machine with a single
// processor it runs in queue() itself.
class OverviewLineWorker
{
public:
    // What the work found: the article number and a kind of the caller's. Work that raises
    // gives the outcome made by default.
    struct Outcome
    {
        std::int64_t number = 0;
        int kind = 0;
    };
    using Work = std::function<Outcome(std::string_view line)>;
    using Decided = std::function<void(std::string_view line, Outcome outcome)>;

    OverviewLineWorker(Work work, Decided decided);
    OverviewLineWorker(const OverviewLineWorker&) = delete;
    OverviewLineWorker& operator=(const OverviewLineWorker&) = delete;
    // Stops the worker; outcomes not yet handed back are dropped.
    ~OverviewLineWorker();

    // Queues the work on line. May hand back earlier outcomes, and waits when the batches are all
    // in use.
    void queue(std::string_view line);
    // Hands back every outcome that is ready, without waiting.
    void collectReady();
    // Waits for the work on every queued line and hands back its outcome.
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
    };
    struct Batch
    {
        State state = State::Free;
        std::string text;
        std::vector<Entry> entries;
        std::vector<Outcome> outcomes;
    };
    static constexpr std::size_t kBatches = 4;
    static constexpr std::size_t kBatchLines = 1024;

    void submitFilling();
    void handBack(Batch& batch);
    void waitAndHandBack(std::size_t index);
    void run();

    Work work_;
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
