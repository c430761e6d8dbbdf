#include "termination.h"

#include <atomic>

namespace vl {
namespace {

// Lock-free, so a store from a signal handler is safe.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void requestTermination() noexcept
{
    requested.store(true, std::memory_order_relaxed);
}

bool terminationRequested() noexcept
{
    return requested.load(std::memory_order_relaxed);
}

void clearTerminationRequest() noexcept
{
    requested.store(false, std::memory_order_relaxed);
}

} // namespace vl
