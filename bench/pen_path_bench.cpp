// What a pen path costs: moves are clipped to the plane before they are walked, so a move far
// beyond the plane costs no more than one across it.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace talmiro;

void BM_PenPath(benchmark::State& state, const std::string& path) {
    HeadlessPlatform platform;
    Console console(platform);
    console.openConsole();
    for (auto _ : state) {
        console.clearScreen();
        console.drawPenPath(path);
    }
}

// The drill's frame around a word, a move across the whole plane, and moves far beyond it.
BENCHMARK_CAPTURE(BM_PenPath, frame, std::string("BU40 BL60 U30 R130 D30 L130"));
BENCHMARK_CAPTURE(BM_PenPath, across_the_plane, std::string("BL160 R319"));
BENCHMARK_CAPTURE(BM_PenPath, R99999999, std::string("R99999999"));
BENCHMARK_CAPTURE(BM_PenPath, far_and_back, std::string("R99999999 L99999999 U99999999"));

}  // namespace
