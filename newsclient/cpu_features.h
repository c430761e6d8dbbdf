#pragma once

namespace vl {

// What the processor offers beyond the baseline the programs are built for, asked of the CPUID
// instruction itself, which GCC and clang both reach through <cpuid.h> (the compilers' own
// __builtin_cpu_supports do not know the same feature names). False on other processors.
struct CpuFeatures
{
    bool sse41 = false;
    bool sha = false; // the SHA-1 and SHA-256 instructions
};

// Asked once; the answer does not change while the program runs.
const CpuFeatures& cpuFeatures();

} // namespace vl
