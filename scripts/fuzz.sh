#!/usr/bin/env bash
# Fuzzes the terminal's key decoder with libFuzzer: builds a Clang build in build-fuzz/ and runs
# the target for SECONDS (default 300) on all cores, keeping its corpus in build-fuzz/corpus.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh needs Clang with libFuzzer (Debian: apt-get install clang)" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALMIRO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target key_decoder_fuzz -j 8
mkdir -p build-fuzz/corpus
build-fuzz/tests/platform/terminal/key_decoder_fuzz build-fuzz/corpus -max_len=4096 \
  -timeout=5 -max_total_time="$seconds" -jobs="$(nproc)" -workers="$(nproc)"
