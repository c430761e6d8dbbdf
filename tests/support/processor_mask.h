#pragma once

#include <sched.h>
#include <thread>
#include <vector>

namespace vl::test {

// The processors the calling thread may run on, in order.
inline std::vector<int> allowedProcessors()
{
    std::vector<int> processors;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                processors.push_back(cpu);
        }
    }
    return processors;
}

// What taskset -c does for a program, for the calling thread while this lives: it, and every
// thread it starts meanwhile, runs only on the first count processors of those it may use. Not
// bound when it may use fewer or the mask cannot be set; the earlier mask comes back at the end.
class FirstProcessorsOnly
{
public:
    explicit FirstProcessorsOnly(int count)
    {
        const std::vector<int> processors = allowedProcessors();
        CPU_ZERO(&previous_);
        if (count < 1 || count > int(processors.size()) ||
            sched_getaffinity(0, sizeof previous_, &previous_) != 0)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < count; ++i)
            CPU_SET(processors[std::size_t(i)], &set);
        bound_ = sched_setaffinity(0, sizeof set, &set) == 0;
    }
    FirstProcessorsOnly(const FirstProcessorsOnly&) = delete;
    FirstProcessorsOnly& operator=(const FirstProcessorsOnly&) = delete;
    ~FirstProcessorsOnly()
    {
        if (bound_)
            sched_setaffinity(0, sizeof previous_, &previous_);
    }

    bool bound() const { return bound_; }

private:
    cpu_set_t previous_;
    bool bound_ = false;
};

// Runs body on a thread of its own bound to the first count processors, so that the caller's
// mask stays as it was. False, with body not run, when it could not be bound.
template <class Body> bool onFirstProcessors(int count, Body body)
{
    bool ran = false;
    std::thread thread([&] {
        const FirstProcessorsOnly only(count);
        if (!only.bound())
            return;
        body();
        ran = true;
    });
    thread.join();
    return ran;
}

} // namespace vl::test
