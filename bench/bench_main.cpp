// The benchmarks of the console and the program that need no display. Timing figures of pauses
// come from the real displays (terminal_pause_probe, talmiro_window_bench): a platform made for
// a benchmark would time its own waits, not the program's.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
