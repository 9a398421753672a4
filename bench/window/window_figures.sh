#!/usr/bin/env bash
# Figures of the window display on a private X server: time from start to the first frame,
# processor time while the title screen waits, and peak memory.
#
# Usage: window_figures.sh PATH-TO-PROGRAM [IDLE-SECONDS] [STARTS]
# Prints a Markdown table. Needs Xvfb, xdotool, xwd (x11-apps) and ImageMagick. Under Xvfb SDL
# draws through Mesa's software GL, whose code accounts for much of the resident memory.
set -euo pipefail

program=$(realpath "$1")
idle_seconds=${2:-20}
starts=${3:-5}
work=$(mktemp -d)
xvfb_pid=""
program_pid=""

cleanup() {
    if [[ -n $program_pid ]]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../../tests/platform/window/private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/platform/window/private_xvfb.sh"
start_private_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
mkdir "$work/run"
cd "$work/run"

now_ms() { date +%s%3N; }

# The title's "PLEASE PRESS <T> ..." row of a 960x720 window shows text-coloured pixels.
title_row_drawn() {
    local share
    share=$(xwd -silent -name TALMIRO 2>/dev/null |
        convert xwd:- -crop 720x24+72+464 +repage -fill black +opaque '#AAAAAA' \
            -format '%[fx:mean]' info: 2>/dev/null) || return 1
    awk -v s="$share" 'BEGIN { exit !(s > 0.02) }'
}

start_program() {
    "$program" --windowed >/dev/null 2>&1 &
    program_pid=$!
}

stop_program() {
    kill -TERM "$program_pid"
    wait "$program_pid" || true
    program_pid=""
}

# --- Start to first frame -------------------------------------------------------------------
# Sampled by reading the window back, which takes some tens of milliseconds a sample; the
# figure is the median over several starts, the sampling period beside it.
first_frames=()
sample_costs=()
for _ in $(seq "$starts"); do
    t0=$(now_ms)
    start_program
    until title_row_drawn; do
        sleep 0.005
    done
    t1=$(now_ms)
    title_row_drawn
    t2=$(now_ms)
    first_frames+=($((t1 - t0)))
    sample_costs+=($((t2 - t1)))
    stop_program
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
first_frame=$(median "${first_frames[@]}")
sample_cost=$(median "${sample_costs[@]}")

# --- Idle at the title screen ---------------------------------------------------------------
ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
start_program
until title_row_drawn; do sleep 0.05; done
sleep 1
hz=$(getconf CLK_TCK)
c0=$(ticks)
w0=$(now_ms)
sleep "$idle_seconds"
c1=$(ticks)
w1=$(now_ms)
idle_cpu=$(awk -v c=$((c1 - c0)) -v hz="$hz" -v ms=$((w1 - w0)) \
    'BEGIN { printf "%.2f", 100 * (c / hz) / (ms / 1000) }')
idle_cpu_ms=$(((c1 - c0) * 1000 / hz))
title_peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$program_pid/status")
title_anon=$(awk '/^RssAnon/ { print $2 }' "/proc/$program_pid/status")
title_llvm=$(awk '/^[0-9a-f]+-/ { name = $6 } /^Rss:/ && name ~ /libLLVM/ { n += $2 } END { print n + 0 }' \
    "/proc/$program_pid/smaps")

# --- Peak memory through the login into the lesson ------------------------------------------
window=$(xdotool search --name '^TALMIRO$' | head -n1)
xdotool windowfocus --sync "$window"
xdotool type --delay 30 T
sleep 0.3
xdotool type --delay 30 ANNA
xdotool key Return
sleep 0.3
xdotool type --delay 30 OPA
xdotool key Return
sleep 1
xdotool windowsize --sync "$window" 1920 1080
sleep 0.5
lesson_peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$program_pid/status")
stop_program

cat <<EOF
| Window figure (Xvfb, software rendering, 960x720) | Value |
|---|---|
| Start to first frame (median of $starts starts; read back every ~${sample_cost} ms) | ${first_frame} ms |
| Processor time while the title screen waits ${idle_seconds} s | ${idle_cpu_ms} ms (${idle_cpu} % of one core) |
| Peak memory (VmHWM) at the title screen | $((title_peak / 1024)) MiB |
| of it: private (RssAnon) / the software GL's shared LLVM library | $((title_anon / 1024)) MiB / $((title_llvm / 1024)) MiB |
| Peak memory after login, lesson shown, window resized to 1920x1080 | $((lesson_peak / 1024)) MiB |
EOF
