// How fast the terminal's key decoder reads what a terminal may send: random bytes, a flood of
// Esc bytes (a stuck key, a paste, a hostile client), a flood of cursor-key sequences and plain
// text, each read in pieces of 256 bytes as the terminal backend reads them. The decoder reads
// every stream in linear time, so the figures are bytes per second, and floods are not slower
// than random input by more than a small factor.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using namespace talmiro;

std::string randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string repeated(std::string_view piece, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
        bytes.append(piece);
    }
    bytes.resize(size);
    return bytes;
}

void BM_KeyDecoder(benchmark::State& state, const std::string& stream) {
    std::vector<InputEvent> events;
    events.reserve(stream.size());
    for (auto _ : state) {
        KeyDecoder decoder;
        events.clear();
        for (std::size_t at = 0; at < stream.size(); at += 256) {
            decoder.feed(std::string_view(stream).substr(at, 256));
            decoder.decode(events);
        }
        decoder.flush(events);
        benchmark::DoNotOptimize(events.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["keys"] = static_cast<double>(events.size());
}

constexpr std::size_t kSize = 1'000'000;

BENCHMARK_CAPTURE(BM_KeyDecoder, random_bytes, randomBytes(kSize))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyDecoder, esc_flood, std::string(kSize, '\x1b'))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyDecoder, cursor_key_flood, repeated("\x1b[A", kSize))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyDecoder, text, repeated("the quick brown fox ", kSize))
    ->Unit(benchmark::kMillisecond);

// The same flood at growing sizes: linear time shows as the same bytes per second at each.
void BM_EscFloodBySize(benchmark::State& state) {
    const std::string stream(static_cast<std::size_t>(state.range(0)), '\x1b');
    BM_KeyDecoder(state, stream);
}
BENCHMARK(BM_EscFloodBySize)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
