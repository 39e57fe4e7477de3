#pragma once

// A Google Benchmark main that, after the usual table, prints each measured
// figure against the baseline run beside it in the same process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct CBenchRatio {
    const char* figure;    // a benchmark's name, as the table shows it
    const char* baseline;  // the benchmark it is measured against
    const char* goal;      // the limit it names, or "" for none
};

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // Under its full name (with its arguments) and its function's.
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            m_seconds[run.benchmark_name()] = seconds;
            m_seconds[run.run_name.function_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // False when a figure or its baseline did not run.
    bool PrintRatios(const std::vector<CBenchRatio>& ratios) const {
        bool all = true;
        for (const CBenchRatio& ratio : ratios) {
            const auto figure = m_seconds.find(ratio.figure);
            const auto baseline = m_seconds.find(ratio.baseline);
            if (figure == m_seconds.end() || baseline == m_seconds.end() || baseline->second <= 0) {
                std::fprintf(stderr, "%s or %s did not run\n", ratio.figure, ratio.baseline);
                all = false;
                continue;
            }
            std::printf("%s / %s: %.1f us / %.1f us = %.2fx%s%s\n", ratio.figure, ratio.baseline,
                        figure->second * 1e6, baseline->second * 1e6,
                        figure->second / baseline->second, *ratio.goal ? " (goal " : "",
                        *ratio.goal ? (std::string(ratio.goal) + ")").c_str() : "");
        }
        return all;
    }

private:
    std::map<std::string, double> m_seconds;
};

// Runs the benchmarks of the command line, then prints the ratios; exit 1 when
// one of them could not be measured.
inline int RunWithRatios(int argc, char** argv, const std::vector<CBenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.PrintRatios(ratios) ? 0 : 1;
}
