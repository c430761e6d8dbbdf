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

// Runs body on a thread of its own that may run only on the first count processors the process
// may use, as under taskset -c (the threads it starts inherit that mask). The caller's own mask
// stays as it was. False, with body not run, when there are fewer or the mask cannot be set.
template <class Body> bool onFirstProcessors(int count, Body body)
{
    const std::vector<int> processors = allowedProcessors();
    if (count < 1 || count > int(processors.size()))
        return false;
    bool ran = false;
    std::thread thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < count; ++i)
            CPU_SET(processors[std::size_t(i)], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return;
        body();
        ran = true;
    });
    thread.join();
    return ran;
}

} // namespace vl::test
