// How exactly pause(n) keeps its length on the real clock, and what it costs in processor time.
//
// The platform here sleeps to absolute deadlines on the steady clock, as the window and terminal
// backends do when no input comes, so the figures are the console's own: its loop over counts
// and its wake-ups. Reported per pause length: the error against n pause units in percent, and
// the processor time used as a share of the wall time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "console/console.h"
#include "pause_measure.h"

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

void BM_Pause(benchmark::State& state) {
    const long long counts = state.range(0);
    SleepingPlatform platform;
    Console console(platform);  // the default unit, 50 us
    console.openConsole();
    long long polls = 0;
    console.setPollHook([&] { ++polls; });
    bench::measurePauses(state, console, counts, 1);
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
