#include "usable_processors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>

namespace vl {
namespace {

// The processors of the calling thread's affinity mask (the threads it starts inherit it).
std::optional<int> processorsInAffinityMask()
{
    // The mask's size must cover every processor the kernel knows of; start at glibc's default
    // and grow for the very largest machines.
    for (int size = CPU_SETSIZE; size <= 1 << 16; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr)
            return std::nullopt;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = CPU_COUNT_S(bytes, set);
        CPU_FREE(set);
        if (result == 0)
            return count;
        if (error != EINVAL)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Where the cgroup v2 hierarchy is mounted, and which folder of it the mount shows as its top
// ("/" except inside some containers): from /proc/self/mountinfo, whose lines read
// "<id> <parent> <major:minor> <root> <mount point> <options> [optional fields] - <type> ...".
struct UnifiedMount
{
    std::string root;
    std::string mountPoint;
};

std::optional<UnifiedMount> unifiedMount(const std::string& systemRoot)
{
    std::ifstream mountinfo(systemRoot + "/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountinfo, line)) {
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0)
            continue;
        std::string_view fields(line.data(), separator);
        std::string_view field[5];
        for (std::string_view& f : field) {
            const std::size_t blank = fields.find(' ');
            f = fields.substr(0, blank);
            fields.remove_prefix(blank == std::string_view::npos ? fields.size() : blank + 1);
        }
        return UnifiedMount{std::string(field[3]), std::string(field[4])};
    }
    return std::nullopt;
}

// The process's group in the cgroup v2 hierarchy: the line "0::<path>" of /proc/self/cgroup.
std::optional<std::string> unifiedGroup(const std::string& systemRoot)
{
    std::ifstream groups(systemRoot + "/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    }
    return std::nullopt;
}

} // namespace

// Each group's quota limits the groups below it.
std::optional<int> processorsInGroupQuota(const std::string& systemRoot)
{
    const std::optional<UnifiedMount> mount = unifiedMount(systemRoot);
    std::optional<std::string> group = unifiedGroup(systemRoot);
    if (!mount || !group)
        return std::nullopt;
    if (mount->root != "/" && group->rfind(mount->root, 0) == 0)
        group->erase(0, mount->root.size());
    std::optional<int> smallest;
    for (;;) {
        while (!group->empty() && group->back() == '/')
            group->pop_back();
        const std::optional<int> quota =
            processorsInQuota(firstLine(systemRoot + mount->mountPoint + *group + "/cpu.max"));
        if (quota && (!smallest || *quota < *smallest))
            smallest = quota;
        if (group->empty())
            return smallest;
        const std::size_t slash = group->find_last_of('/');
        group->erase(slash == std::string::npos ? 0 : slash);
    }
}

std::optional<int> processorsInQuota(std::string_view cpuMax)
{
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' '))
        cpuMax.remove_suffix(1);
    const std::size_t blank = cpuMax.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view quotaText = cpuMax.substr(0, blank);
    const std::string_view periodText = cpuMax.substr(blank + 1);
    long long quota = 0;
    long long period = 0;
    const auto number = [](std::string_view text, long long& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && value > 0;
    };
    if (quotaText == "max" || !number(quotaText, quota) || !number(periodText, period))
        return std::nullopt;
    const long long processors = quota / period + (quota % period != 0 ? 1 : 0);
    return int(std::min<long long>(processors, 1 << 16));
}

int usableProcessors()
{
    int processors = 0;
    if (const std::optional<int> inMask = processorsInAffinityMask())
        processors = *inMask;
    else
        processors = int(std::thread::hardware_concurrency());
    if (const std::optional<int> inQuota = processorsInGroupQuota())
        processors = std::min(processors, *inQuota);
    return std::max(processors, 1);
}

} // namespace vl
