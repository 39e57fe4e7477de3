#pragma once

// A Google Benchmark main that, after the usual table, prints each measured
// figure against the baseline run beside it in the same process, and fails when
// a benchmark reported an error or a figure did not run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// A size (bytes, iterations) at full scale, or an eighth of it in the test
// command's short run (VANTOR_BENCH_SHORT set), which only shows the benchmark
// still works.
inline int64_t BenchSize(int64_t full) noexcept {
    return std::getenv("VANTOR_BENCH_SHORT") ? std::max<int64_t>(1, full / 8) : full;
}

// Seconds in the unit that reads best: "1.234 s", "12.34 ms", "123.4 us".
inline std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

struct CBenchRatio {
    std::string figure;    // a benchmark's name, as the table shows it
    std::string baseline;  // the benchmark it is measured against
    std::string goal;      // the limit it names, or "" for none
};

// A figure against a fixed limit of time it is held to.
struct CBenchLimit {
    std::string figure;  // a benchmark's name, as the table shows it
    double seconds;      // the limit
};

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, so that a saved run reads as text.
    CRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                m_failures.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Under its full name, its function's, and its function's with its
            // arguments ("BM_Send/9600/2048").
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            m_seconds[run.benchmark_name()] = seconds;
            m_seconds[run.run_name.function_name] = seconds;
            if (!run.run_name.args.empty())
                m_seconds[run.run_name.function_name + "/" + run.run_name.args] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // False when a benchmark failed, or a figure or its baseline did not run.
    bool PrintRatios(const std::vector<CBenchRatio>& ratios,
                     const std::vector<CBenchLimit>& limits) const {
        bool all = m_failures.empty();
        for (const std::string& failure : m_failures)
            std::fprintf(stderr, "FAILED %s\n", failure.c_str());
        for (const CBenchRatio& ratio : ratios) {
            const auto figure = m_seconds.find(ratio.figure);
            const auto baseline = m_seconds.find(ratio.baseline);
            if (figure == m_seconds.end() || baseline == m_seconds.end() || baseline->second <= 0) {
                std::fprintf(stderr, "FAILED %s or %s did not run\n", ratio.figure.c_str(),
                             ratio.baseline.c_str());
                all = false;
                continue;
            }
            const std::string goal = ratio.goal.empty() ? "" : " (goal " + ratio.goal + ")";
            std::printf("%s / %s: %s / %s = %.2fx%s\n", ratio.figure.c_str(),
                        ratio.baseline.c_str(), Duration(figure->second).c_str(),
                        Duration(baseline->second).c_str(), figure->second / baseline->second,
                        goal.c_str());
        }
        for (const CBenchLimit& limit : limits) {
            const auto figure = m_seconds.find(limit.figure);
            if (figure == m_seconds.end()) {
                std::fprintf(stderr, "FAILED %s did not run\n", limit.figure.c_str());
                all = false;
                continue;
            }
            std::printf("%s: %s = %.2fx the limit of %s\n", limit.figure.c_str(),
                        Duration(figure->second).c_str(), figure->second / limit.seconds,
                        Duration(limit.seconds).c_str());
        }
        return all;
    }

private:
    std::map<std::string, double> m_seconds;
    std::vector<std::string> m_failures;
};

// Runs the benchmarks of the command line, then prints the ratios; exit 1 when
// one of them failed or could not be measured.
inline int RunWithRatios(int argc, char** argv, const std::vector<CBenchRatio>& ratios,
                         const std::vector<CBenchLimit>& limits = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.PrintRatios(ratios, limits) ? 0 : 1;
}
