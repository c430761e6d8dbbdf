#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The processors this process may keep busy at once: those its affinity mask lets it run on (as
// taskset or a container's cpuset sets it), cut to the processor quota of its control group
// (cgroup v2 cpu.max, on its own group or a group above it) where one is set. At least 1.
// std::thread::hardware_concurrency() counts every processor of the machine instead.
int usableProcessors();

// The processors a cpu.max text ("<quota> <period>" in microseconds, "max <period>" for no quota)
// lets a group keep busy, rounded up; nothing for no quota or a text that is not one.
std::optional<int> processorsInQuota(std::string_view cpuMax);

// The smallest quota (in whole processors, rounded up) on the process's control group and the
// groups above it in the cgroup v2 hierarchy; nothing where none is set or there is no such
// hierarchy. The files are read under systemRoot ("" for the system's own; tests give a folder).
std::optional<int> processorsInGroupQuota(const std::string& systemRoot = {});

} // namespace vl
