/*
 * Runs a yes-or-no test on the subject of each queued line on one worker thread, and passes line,
 * subject and answer to Decided on the thread that queues and collects. Batches go round a fixed
 * ring: filled and submitted by the caller, tested by the worker, then handed back oldest first.
 * Without a worker, queue() tests and decides at once. A batch that is not full waits until
 * collectAll() submits it, so that call has to close a scan.
 */
#include "news/subject_test_pipeline.h"

#include <exception>

namespace vl {

SubjectTestPipeline::SubjectTestPipeline(Test test, Decided decided)
    : test_(std::move(test)), decided_(std::move(decided))
{
    if (std::thread::hardware_concurrency() > 1)
        worker_ = std::thread([this] { work(); });
}

SubjectTestPipeline::~SubjectTestPipeline()
{
    if (!worker_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// An exception derived from std::exception counts as the answer false, with or without a worker;
// on the worker thread it would otherwise end the program.
bool SubjectTestPipeline::safeTest(std::string_view subject) const
{
    try {
        return test_(subject);
    } catch (const std::exception&) {
        return false;
    }
}

void SubjectTestPipeline::queue(std::string_view line, std::string_view subject)
{
    if (!worker_.joinable()) {
        decided_(line, subject, safeTest(subject));
        return;
    }
    // The slot may still hold the batch kBatches before this one.
    if (filling_ >= oldest_ + kBatches)
        waitAndHandBack(oldest_);
    Batch& batch = batches_[filling_ % kBatches];
    // Positions are kept instead of views because append may move the buffer. subject must be a
    // view into line: with 100 characters stored and a subject starting 6 into its line, it is
    // found at 106.
    batch.entries.push_back({batch.text.size(), line.size(),
                             batch.text.size() + std::size_t(subject.data() - line.data()),
                             subject.size()});
    batch.text.append(line);
    if (batch.entries.size() == kBatchLines)
        submitFilling();
}

void SubjectTestPipeline::submitFilling()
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

void SubjectTestPipeline::handBack(Batch& batch)
{
    // Emptied first, so that a Decided that raises leaves no result to be handed back twice.
    const std::vector<Entry> entries = std::move(batch.entries);
    const std::vector<char> answers = std::move(batch.answers);
    const std::string text = std::move(batch.text);
    // A moved-from container holds an unspecified value, so each is cleared before the slot is
    // filled again.
    batch.entries.clear();
    batch.answers.clear();
    batch.text.clear();
    {
        const std::lock_guard lock(mutex_);
        batch.state = State::Free;
    }
    // Already moved on when Decided runs: if it raises, the rest of this batch is dropped and the
    // next collect starts at the following one.
    ++oldest_;
    const std::string_view all = text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        decided_(all.substr(e.line, e.lineSize), all.substr(e.subject, e.subjectSize),
                 answers[i] != 0);
    }
}

void SubjectTestPipeline::waitAndHandBack(std::size_t index)
{
    Batch& batch = batches_[index % kBatches];
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return batch.state == State::Tested; });
    }
    handBack(batch);
}

void SubjectTestPipeline::collectReady()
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

void SubjectTestPipeline::collectAll()
{
    if (!worker_.joinable())
        return;
    submitFilling();
    while (oldest_ < filling_)
        waitAndHandBack(oldest_);
}

void SubjectTestPipeline::work()
{
    for (std::size_t next = 0;; ++next) {
        Batch& batch = batches_[next % kBatches];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || batch.state == State::Submitted; });
            if (stop_)
                return;
        }
        // The caller leaves a submitted batch alone until it has been tested.
        batch.answers.resize(batch.entries.size());
        const std::string_view text = batch.text;
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            const Entry& e = batch.entries[i];
            batch.answers[i] = safeTest(text.substr(e.subject, e.subjectSize)) ? 1 : 0;
        }
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock, so a caller that sees Tested also sees the answers written
            // before it.
            batch.state = State::Tested;
        }
        changed_.notify_all();
    }
}

} // namespace vl
