#pragma once

#include "line_block.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vl {

// Runs the work on each overview line of a scan (parsing it, testing its subject) on worker
// threads while the caller goes on reading, and hands the lines whose outcome matters (a kind
// other than 0) back with it on the caller's thread, in the order the lines were queued: nearly
// every line of an overview comes to nothing, and the caller's thread never touches those again.
// Blocks are taken over whole, so no line is copied; at most a few blocks are held at any time,
// however many are queued. The work runs on several threads at once and must be safe for that.
// While the caller would wait for a block's outcomes it works on a block itself. Without threads
// (a single processor) the work runs in queue() itself.
class OverviewLineWorkers
{
public:
    // What the work found: the article number and a kind of the caller's, 0 for a line that
    // needs nothing more. Work that raises gives the outcome made by default.
    struct Outcome
    {
        std::int64_t number = 0;
        int kind = 0;
    };
    using Work = std::function<Outcome(std::string_view line)>;
    using Decided = std::function<void(std::string_view line, Outcome outcome)>;

    // One thread fewer than the processors the process may use (its affinity mask, its control
    // group's quota), at most four: the reader keeps one processor, and four keep up with the
    // fastest wire.
    static std::size_t defaultThreads();

    OverviewLineWorkers(Work work, Decided decided, std::size_t threads = defaultThreads());
    OverviewLineWorkers(const OverviewLineWorkers&) = delete;
    OverviewLineWorkers& operator=(const OverviewLineWorkers&) = delete;
    // Stops the threads; outcomes not yet handed back are dropped.
    ~OverviewLineWorkers();

    // Takes the lines of block, leaving it empty (with storage to reuse). May hand back earlier
    // outcomes, and waits when every slot is in use.
    void queue(LineBlock& block);
    // Hands back every outcome that is ready, without waiting.
    void collectReady();
    // Waits for the work on every queued line and hands back its outcome.
    void collectAll();

private:
    struct Notable
    {
        std::size_t line;
        Outcome outcome;
    };
    struct Slot
    {
        std::atomic<bool> tested = false; // the outcomes are ready for the caller
        LineBlock lines;
        std::vector<Notable> notable;
    };

    Outcome outcomeOf(std::string_view line) const;
    bool tryClaim(std::size_t& index);
    bool claimWithinBriefWait(std::size_t& index);
    void sleepUntilWoken();
    void test(Slot& slot);
    void handBack(Slot& slot);
    void waitAndHandBack();
    void run();

    Work work_;
    Decided decided_;
    std::vector<Slot> slots_;
    // Slots counted from the first, not wrapped. The caller's own:
    std::size_t submitted_ = 0; // queued so far
    std::size_t oldest_ = 0;    // the oldest not yet handed back
    // Shared with the workers, which claim slots without a lock:
    std::atomic<std::size_t> published_ = 0; // submitted_
    std::atomic<std::size_t> claimed_ = 0;   // slots taken by a worker
    std::atomic<std::size_t> waitingBriefly_ = 0;
    std::atomic<std::size_t> sleeping_ = 0;
    std::atomic<bool> callerWaits_ = false;
    std::atomic<bool> stop_ = false;
    // Only for sleeping and waking.
    std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable slotTested_;
    std::vector<std::thread> threads_;
};

} // namespace vl
