// Measures console pauses on the real clock for the pause benchmarks: the error against the
// expected length and the processor time spent, as benchmark counters.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "console/console.h"

namespace talmiro::bench {

inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each iteration runs `repeat` pauses of `counts` on a console at the default unit of 50 us.
inline void measurePauses(benchmark::State& state, Console& console, long long counts,
                          long long repeat) {
    const double expected_s = counts * repeat * 50e-6;
    double worstError = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        for (long long r = 0; r < repeat; ++r) {
            console.pause(counts);
        }
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += cpuSeconds() - cpu0;
        wall += took;
        worstError = std::max(worstError, std::abs(took - expected_s) / expected_s * 100);
        state.SetIterationTime(took);
    }
    state.counters["worst_error_pct"] = worstError;
    state.counters["cpu_pct"] = wall > 0 ? cpu / wall * 100 : 0;
}

}  // namespace talmiro::bench
