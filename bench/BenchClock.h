#pragma once

// The clocks the transfer benchmarks read: the calling thread's processor time
// and the monotonic wall clock, both in seconds.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

inline double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A processor-time share against the limit it is held to.
inline void PrintCoreShare(const char* what, double cpuSeconds, double wallSeconds,
                           double limitPercent) {
    const double percent = wallSeconds > 0 ? 100 * cpuSeconds / wallSeconds : 0;
    std::printf(
        "%s: %.3g s of processor time in %.3f s = %.3g %% of a core = %.2gx the limit of "
        "%g %%\n",
        what, cpuSeconds, wallSeconds, percent, percent / limitPercent, limitPercent);
}
