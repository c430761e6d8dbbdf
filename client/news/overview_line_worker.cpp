/*
 * Collects lines into batches that circulate between the calling thread and one worker. The caller
 * fills a batch and marks it Submitted, the worker runs the work and marks it Tested, and the
 * caller then hands the outcomes back and frees it. The state, guarded by the mutex, says which
 * side may touch a batch's contents; filling_ and oldest_ belong to the caller alone. A partly
 * filled batch is submitted only by collectAll(), so a scan must end with that call to get its
 * last outcomes.
 */
#include "news/overview_line_worker.h"

#include <exception>

namespace vl {

OverviewLineWorker::OverviewLineWorker(Work work, Decided decided)
    : work_(std::move(work)), decided_(std::move(decided))
{
    if (std::thread::hardware_concurrency() > 1)
        worker_ = std::thread([this] { run(); });
}

OverviewLineWorker::~OverviewLineWorker()
{
    if (!worker_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep. It looks at stop_ only between batches, so join() may last for the rest
        // of one.
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void OverviewLineWorker::queue(std::string_view line)
{
    if (!worker_.joinable()) {
        decided_(line, work_(line));
        return;
    }
    // The slot may still hold the batch kBatches before this one.
    if (filling_ >= oldest_ + kBatches)
        waitAndHandBack(oldest_);
    // With four slots, batch 4 reuses slot 0, which is free once batch 0 has been handed back.
    Batch& batch = batches_[filling_ % kBatches];
    // Offsets, not views: append may move the text to a larger buffer.
    batch.entries.push_back({batch.text.size(), line.size()});
    batch.text.append(line);
    if (batch.entries.size() == kBatchLines)
        submitFilling();
}

void OverviewLineWorker::submitFilling()
{
    Batch& batch = batches_[filling_ % kBatches];
    if (batch.entries.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        batch.state = State::Submitted;
    }
    changed_.notify_all();
    ++filling_;
}

void OverviewLineWorker::handBack(Batch& batch)
{
    // The batch keeps its storage for the next lines: fresh buffers for every batch would cost
    // page faults (and unmaps) by the thousand. Emptied even when Decided raises, so that nothing
    // is handed back twice.
    const auto empty = [&] {
        batch.entries.clear();
        batch.outcomes.clear();
        batch.text.clear();
        {
            const std::lock_guard lock(mutex_);
            // No notification: nobody waits for Free, since the caller tracks its free slots with
            // oldest_ and filling_.
            batch.state = State::Free;
        }
        ++oldest_;
    };
    try {
        const std::string_view all = batch.text;
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            const Entry& e = batch.entries[i];
            decided_(all.substr(e.line, e.lineSize), batch.outcomes[i]);
        }
    } catch (...) {
        empty();
        throw;
    }
    empty();
}

void OverviewLineWorker::waitAndHandBack(std::size_t index)
{
    Batch& batch = batches_[index % kBatches];
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return batch.state == State::Tested; });
    }
    handBack(batch);
}

void OverviewLineWorker::collectReady()
{
    while (oldest_ < filling_) {
        Batch& batch = batches_[oldest_ % kBatches];
        {
            const std::lock_guard lock(mutex_);
            if (batch.state != State::Tested)
                return;
        }
        handBack(batch);
    }
}

void OverviewLineWorker::collectAll()
{
    if (!worker_.joinable())
        return;
    submitFilling();
    while (oldest_ < filling_)
        waitAndHandBack(oldest_);
}

void OverviewLineWorker::run()
{
    // Visits the slots in the order filling_ does, which keeps the outcomes in queue order without
    // a shared index.
    for (std::size_t next = 0;; ++next) {
        Batch& batch = batches_[next % kBatches];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || batch.state == State::Submitted; });
            if (stop_)
                return;
        }
        // The caller leaves a submitted batch alone until it has been tested.
        batch.outcomes.resize(batch.entries.size());
        const std::string_view text = batch.text;
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            const Entry& e = batch.entries[i];
            try {
                batch.outcomes[i] = work_(text.substr(e.line, e.lineSize));
            } catch (const std::exception&) {
                batch.outcomes[i] = Outcome{}; // as if nothing was found
            }
        }
        {
            const std::lock_guard lock(mutex_);
            batch.state = State::Tested;
        }
        changed_.notify_all();
    }
}

} // namespace vl
