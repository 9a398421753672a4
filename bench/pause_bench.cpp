// How exactly pause(n) keeps its length on the real clock, and what it costs in processor time.
//
// The platform here sleeps to absolute deadlines on the steady clock, as the window and terminal
// backends do when no input comes, so the figures are the console's own: its loop over counts
// and its wake-ups. Reported per pause length: the error against n pause units in percent, and
// the processor time used as a share of the wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>

#include "frame/console.h"

namespace {

using namespace talmiro;

class SleepingPlatform : public Platform {
public:
    void present(const Screen&) override {}
    bool waitForInput(std::optional<Instant> deadline) override {
        if (!deadline) {
            return false;
        }
        const auto ns = deadline->time_since_epoch().count();
        timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        return false;
    }
    void takeInput(InputSink&) override {}
    void playTone(int, int) override {}
    void finishTones() override {}
    Instant now() override { return Clock::now(); }
    LocalTime localTime() override { return {}; }
    void close() override {}
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Pause(benchmark::State& state) {
    const long long counts = state.range(0);
    SleepingPlatform platform;
    Console console(platform);  // the default unit, 50 us
    console.openConsole();
    long long polls = 0;
    console.setPollHook([&] { ++polls; });
    const double expected_s = counts * 50e-6;
    double worstError = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        console.pause(counts);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += cpuSeconds() - cpu0;
        wall += took;
        worstError = std::max(worstError, std::abs(took - expected_s) / expected_s * 100);
        state.SetIterationTime(took);
    }
    state.counters["worst_error_pct"] = worstError;
    state.counters["cpu_pct"] = wall > 0 ? cpu / wall * 100 : 0;
    state.counters["poll_points"] = static_cast<double>(polls) / state.iterations();
}

BENCHMARK(BM_Pause)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(90000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
