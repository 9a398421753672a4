// Pauses through the real window backend: its waits are SDL's millisecond waits plus an exact
// sleep for the rest, so this shows what a student sees, including the ski game's start wait of
// single-count pauses. Needs a display (run under Xvfb, or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "../pause_measure.h"
#include "console/console.h"
#include "platform/signal_pipe.h"
#include "platform/window/window_platform.h"

namespace {

using namespace talmiro;

Platform& windowPlatform() {
    static SignalPipe signals;
    static std::unique_ptr<Platform> platform = [] {
        std::string error;
        if (!signals.install(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(2);
        }
        WindowOptions options;
        options.windowed = true;
        auto made = makeWindowPlatform(options, signals, error);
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
    bench::measurePauses(state, console, counts, repeat);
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
