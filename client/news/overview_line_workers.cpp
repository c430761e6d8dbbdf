#include "news/overview_line_workers.h"

#include "usable_processors.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace vl {
namespace {

// A worker out of work looks for the next block this long before it sleeps: a block queued
// meanwhile spares the reader a wake-up call. Longer would only burn a processor that the reader,
// another worker or another program could use: at the fastest wire a block takes tens of
// microseconds to arrive, and the reader wakes a sleeping worker when one is ready.
constexpr std::chrono::microseconds kBriefWait{5};

// Tells the processor that this is a wait, which spares the memory bus and a sibling thread.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

std::size_t OverviewLineWorkers::defaultThreads()
{
    const int processors = usableProcessors();
    return processors > 1 ? std::min<std::size_t>(std::size_t(processors) - 1, 4) : 0;
}

OverviewLineWorkers::OverviewLineWorkers(Work work, Decided decided, std::size_t threads)
    // Two slots for every thread that tests, the caller's own included.
    : work_(std::move(work)), decided_(std::move(decided)), slots_(2 * (threads + 1))
{
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

OverviewLineWorkers::~OverviewLineWorkers()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    workArrived_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

OverviewLineWorkers::Outcome OverviewLineWorkers::outcomeOf(std::string_view line) const
{
    try {
        return work_(line);
    } catch (const std::exception&) {
        return Outcome{}; // as if nothing was found
    }
}

void OverviewLineWorkers::queue(LineBlock& block)
{
    if (threads_.empty()) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const Outcome outcome = outcomeOf(block.line(i));
            if (outcome.kind != 0)
                decided_(block.line(i), outcome);
        }
        block.clear();
        return;
    }
    if (block.empty())
        return;
    // The slot may still hold the block queued slots_.size() before this one.
    if (submitted_ == oldest_ + slots_.size())
        waitAndHandBack();
    std::swap(slots_[submitted_ % slots_.size()].lines, block);
    ++submitted_;
    published_.store(submitted_);
    // A sleeping worker is woken only for a block that those waiting briefly leave over. A
    // worker that is about to sleep counts itself as sleeping first and then looks for work
    // under the lock, so it either sees this block or is woken for it.
    const std::size_t unclaimed = submitted_ - claimed_.load();
    if (sleeping_.load() > 0 && unclaimed > waitingBriefly_.load()) {
        {
            const std::lock_guard lock(mutex_);
        }
        workArrived_.notify_one();
    }
}

void OverviewLineWorkers::handBack(Slot& slot)
{
    // The slot keeps its storage for the next block: fresh buffers for every block would cost
    // page faults (and unmaps) by the thousand. Emptied even when Decided raises, so that
    // nothing is handed back twice.
    const auto empty = [&] {
        slot.lines.clear();
        slot.notable.clear();
        slot.tested.store(false, std::memory_order_relaxed); // published again with the slot
        ++oldest_;
    };
    try {
        for (const Notable& n : slot.notable)
            decided_(slot.lines.line(n.line), n.outcome);
    } catch (...) {
        empty();
        throw;
    }
    empty();
}

void OverviewLineWorkers::waitAndHandBack()
{
    Slot& slot = slots_[oldest_ % slots_.size()];
    // Rather than wait idle, the caller works on the blocks no worker has taken yet: the workers
    // are behind, and on a machine with few processors it is one of the few.
    std::size_t index = 0;
    while (!slot.tested.load() && tryClaim(index))
        test(slots_[index % slots_.size()]);
    if (!slot.tested.load()) {
        std::unique_lock lock(mutex_);
        callerWaits_.store(true);
        slotTested_.wait(lock, [&] { return slot.tested.load(); });
        callerWaits_.store(false);
    }
    handBack(slot);
}

void OverviewLineWorkers::collectReady()
{
    while (oldest_ < submitted_ && slots_[oldest_ % slots_.size()].tested.load())
        handBack(slots_[oldest_ % slots_.size()]);
}

void OverviewLineWorkers::collectAll()
{
    while (oldest_ < submitted_)
        waitAndHandBack();
}

bool OverviewLineWorkers::tryClaim(std::size_t& index)
{
    std::size_t claimed = claimed_.load();
    while (claimed < published_.load()) {
        if (claimed_.compare_exchange_weak(claimed, claimed + 1)) {
            index = claimed;
            return true;
        }
    }
    return false;
}

bool OverviewLineWorkers::claimWithinBriefWait(std::size_t& index)
{
    waitingBriefly_.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + kBriefWait;
    bool claimed = false;
    do {
        for (int i = 0; i < 16 && !claimed && !stop_.load(std::memory_order_relaxed); ++i) {
            claimed = tryClaim(index);
            if (!claimed)
                relax();
        }
    } while (!claimed && !stop_.load(std::memory_order_relaxed) &&
             std::chrono::steady_clock::now() < until);
    waitingBriefly_.fetch_sub(1);
    return claimed;
}

void OverviewLineWorkers::test(Slot& slot)
{
    for (std::size_t i = 0; i < slot.lines.size(); ++i) {
        const Outcome outcome = outcomeOf(slot.lines.line(i));
        if (outcome.kind != 0)
            slot.notable.push_back({i, outcome});
    }
    slot.tested.store(true);
    // The caller counts itself as waiting before it looks at the slot under the lock.
    if (callerWaits_.load()) {
        {
            const std::lock_guard lock(mutex_);
        }
        slotTested_.notify_one();
    }
}

void OverviewLineWorkers::sleepUntilWoken()
{
    std::unique_lock lock(mutex_);
    sleeping_.fetch_add(1);
    workArrived_.wait(lock, [&] { return stop_.load() || published_.load() > claimed_.load(); });
    sleeping_.fetch_sub(1);
}

void OverviewLineWorkers::run()
{
    while (!stop_.load()) {
        std::size_t index = 0;
        // The caller leaves a published slot alone until it has been tested.
        if (tryClaim(index) || claimWithinBriefWait(index))
            test(slots_[index % slots_.size()]);
        else
            sleepUntilWoken();
    }
}

} // namespace vl
