// Pauses through the real window backend: its waits are SDL's millisecond waits plus an exact
// sleep for the rest, so this shows what a student sees, including the ski game's start wait of
// single-count pauses. Needs a display (run under Xvfb, or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "frame/console.h"
#include "platform/window/window_platform.h"

namespace {

using namespace talmiro;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Platform& windowPlatform() {
    static std::unique_ptr<Platform> platform = [] {
        std::string error;
        WindowOptions options;
        options.windowed = true;
        auto made = makeWindowPlatform(options, error);
        if (!made) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(2);
        }
        return made;
    }();
    return *platform;
}

// `repeat` pauses of `counts` each, as the ski game's start wait does with pause(1).
void BM_WindowPause(benchmark::State& state) {
    const long long counts = state.range(0);
    const long long repeat = state.range(1);
    Console console(windowPlatform());
    console.openConsole();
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

BENCHMARK(BM_WindowPause)
    ->Args({500, 1})
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->Args({25000, 1})
    ->Args({90000, 1})
    ->Args({1, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
