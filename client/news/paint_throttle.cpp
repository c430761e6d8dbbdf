#include "news/paint_throttle.h"

namespace vl {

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
