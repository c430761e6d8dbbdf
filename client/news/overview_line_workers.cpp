#include "news/overview_line_workers.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace vl {
namespace {

// While a list streams in, the next block is a fraction of a millisecond away. A worker that
// waits this long for it before it sleeps spares the reader a wake-up call for every block,
// which costs the reader more than the block's lines.
constexpr std::chrono::microseconds kBriefWait{200};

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
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? std::min<std::size_t>(processors - 1, 4) : 0;
}

OverviewLineWorkers::OverviewLineWorkers(Work work, Decided decided, std::size_t threads)
    : work_(std::move(work)), decided_(std::move(decided)), slots_(2 * threads)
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
    submittedChanged_.notify_all();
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
    Slot& slot = slots_[submitted_ % slots_.size()];
    std::swap(slot.lines, block);
    {
        const std::lock_guard lock(mutex_);
        slot.state = State::Submitted;
        ++submitted_;
        submittedSoFar_.store(submitted_, std::memory_order_release);
    }
    // No system call when every worker is busy or waiting briefly.
    submittedChanged_.notify_one();
}

void OverviewLineWorkers::handBack(Slot& slot)
{
    // The slot keeps its storage for the next block: fresh buffers for every block would cost
    // page faults (and unmaps) by the thousand. Emptied even when Decided raises, so that
    // nothing is handed back twice.
    const auto empty = [&] {
        slot.lines.clear();
        slot.notable.clear();
        {
            const std::lock_guard lock(mutex_);
            slot.state = State::Free;
        }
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
    {
        std::unique_lock lock(mutex_);
        tested_.wait(lock, [&] { return slot.state == State::Tested; });
    }
    handBack(slot);
}

void OverviewLineWorkers::collectReady()
{
    while (oldest_ < submitted_) {
        Slot& slot = slots_[oldest_ % slots_.size()];
        {
            const std::lock_guard lock(mutex_);
            if (slot.state != State::Tested)
                return;
        }
        handBack(slot);
    }
}

void OverviewLineWorkers::collectAll()
{
    while (oldest_ < submitted_)
        waitAndHandBack();
}

bool OverviewLineWorkers::awaitWorkBriefly(std::size_t taken) const
{
    const auto until = std::chrono::steady_clock::now() + kBriefWait;
    do {
        for (int i = 0; i < 64; ++i) {
            if (submittedSoFar_.load(std::memory_order_acquire) > taken)
                return true;
            relax();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void OverviewLineWorkers::run()
{
    std::size_t seen = 0;
    for (;;) {
        awaitWorkBriefly(seen);
        std::size_t index;
        {
            std::unique_lock lock(mutex_);
            submittedChanged_.wait(lock, [&] { return stop_ || taken_ < submitted_; });
            if (stop_)
                return;
            index = taken_++;
            seen = taken_;
        }
        // The caller leaves a submitted slot alone until it has been tested.
        Slot& slot = slots_[index % slots_.size()];
        for (std::size_t i = 0; i < slot.lines.size(); ++i) {
            const Outcome outcome = outcomeOf(slot.lines.line(i));
            if (outcome.kind != 0)
                slot.notable.push_back({i, outcome});
        }
        {
            const std::lock_guard lock(mutex_);
            slot.state = State::Tested;
        }
        tested_.notify_one();
    }
}

} // namespace vl
