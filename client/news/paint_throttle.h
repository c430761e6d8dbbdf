#pragma once

#include <chrono>
#include <functional>

namespace vl {

// Limits how often a long loop repaints its progress: painting and processing window messages
// for each of 100 000 overview lines would cost far more than the lines themselves. The loop
// still counts every line; only the painting is spaced out.
class PaintThrottle
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // About 30 paints a second.
    static constexpr std::chrono::milliseconds kDefaultInterval{33};

    explicit PaintThrottle(std::chrono::milliseconds interval = kDefaultInterval,
                           Clock now = coarseNow);

    // The monotonic clock to a few milliseconds, which is plenty for pacing paints and reads in
    // a few nanoseconds: a loop asks once per overview line.
    static std::chrono::steady_clock::time_point coarseNow();

    // True on the first call and then whenever at least the interval has passed since the last
    // call that answered true.
    bool due();

private:
    std::chrono::milliseconds interval_;
    Clock now_;
    bool painted_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace vl
