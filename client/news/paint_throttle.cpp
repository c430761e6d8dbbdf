#include "news/paint_throttle.h"

#include <time.h>

namespace vl {

std::chrono::steady_clock::time_point PaintThrottle::coarseNow()
{
    // The steady clock is CLOCK_MONOTONIC on Linux; this is the same clock, read coarsely.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

PaintThrottle::PaintThrottle(std::chrono::milliseconds interval, Clock now)
    : interval_(interval), now_(std::move(now))
{
}

bool PaintThrottle::due()
{
    const auto now = now_();
    if (painted_ && now - last_ < interval_)
        return false;
    painted_ = true;
    last_ = now;
    return true;
}

} // namespace vl
