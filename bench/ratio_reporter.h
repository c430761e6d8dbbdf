#pragma once

// Runs the registered benchmarks and then prints, for each pair given, the time of the first
// benchmark as a multiple of the second's and its rate as a ratio of the second's (items or bytes
// per second, whichever both report), each labelled with what it divides, so that each figure is
// measured against its baseline in the same run. Aggregates of repeated runs (name_median) can be
// paired too.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vl::bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const auto rate = [&](const char* counter) {
                const auto it = run.counters.find(counter);
                return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
            };
            m_rates[run.benchmark_name()] = {rate("items_per_second"), rate("bytes_per_second")};
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const
    {
        // Each figure names what it divides: a rate ratio above 1 and a time ratio below 1 both
        // mean that the first is faster.
        std::printf("\nRatios to the baseline measured in the same run (rate: items or bytes per "
                    "second):\n");
        for (const auto& [first, baseline] : pairs) {
            const auto a = m_rates.find(first);
            const auto b = m_rates.find(baseline);
            if (a == m_rates.end() || b == m_rates.end())
                continue;
            const bool items = a->second.first > 0 && b->second.first > 0;
            const double ra = items ? a->second.first : a->second.second;
            const double rb = items ? b->second.first : b->second.second;
            const double ta = m_times.at(first);
            const double tb = m_times.at(baseline);
            if (rb > 0 && tb > 0)
                std::printf("  time: %s / %s = %.2fx   rate: %s / %s = %.3f\n", first.c_str(),
                            baseline.c_str(), ta / tb, first.c_str(), baseline.c_str(), ra / rb);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> m_rates;
    std::map<std::string, double> m_times;
};

inline int runWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

} // namespace vl::bench
