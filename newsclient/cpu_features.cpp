/*
 * Asks the processor once for its extra instruction sets and keeps the answer in a static.
 */
#include "cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vl {
namespace {

CpuFeatures askProcessor()
{
    CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The call returns 0 when the processor lacks this leaf, and the flag then stays false.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        features.sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        features.sha = (ebx & bit_SHA) != 0;
#endif
    return features;
}

} // namespace

const CpuFeatures& cpuFeatures()
{
    static const CpuFeatures features = askProcessor();
    return features;
}

} // namespace vl
