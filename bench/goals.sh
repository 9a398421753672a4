#!/usr/bin/env bash
# Measures the figures of the goals table in BENCHMARKS.md on this machine and writes the table
# there (between its "goals" markers). Builds the program and the measuring tools first, and
# builds the two reference programs in the same run with the same compiler: a bare SDL2 program
# that opens a 960x720 window, shows one frame and waits, and a bare ncurses program that shows
# one line and waits. Every figure is the median of several runs unless it says otherwise.
#
# Usage: bench/goals.sh [RUNS] [--print]   (RUNS defaults to 5; --print leaves BENCHMARKS.md
# alone and prints the table.) Needs Xvfb, xdotool and pkg-config; takes about three minutes.
# Run it on a quiet machine: other work disturbs the pause and start-up figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-5}
print_only=0
[[ ${2:-} == --print || ${1:-} == --print ]] && print_only=1
[[ $runs == --print ]] && runs=5
cd "$root"
scripts/build.sh >/dev/null
build=$root/build
program=$build/talmiro
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:[A-Z]*=//p' "$build/CMakeCache.txt")

# shellcheck source=../tests/platform/window/private_xvfb.sh
source tests/platform/window/private_xvfb.sh
begin_window_test

# shellcheck disable=SC2086
"$cxx" $flags -o "$work/bare_window" bench/reference/bare_window.cpp $(pkg-config --cflags --libs sdl2)
# shellcheck disable=SC2086
"$cxx" $flags -o "$work/bare_terminal" bench/reference/bare_terminal.cpp \
    $(pkg-config --cflags --libs ncursesw)
# shellcheck disable=SC2086
"$cxx" $flags -o "$work/bare_sleep" bench/reference/bare_sleep.cpp

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
column_of() { awk -v c="$1" '{ print $c }'; }

# --- The window, on a private X server -----------------------------------------------------
start_private_xvfb "$work" || { echo "Xvfb did not start" >&2; exit 1; }
mkdir "$work/run"
cd "$work/run"
# Row 17 of the title ("PLEASE PRESS <T> ...") in a 960x720 window centred on the 1280x1024
# screen: the bare program's frame turns it all light grey, the title's text partly.
region=720x24+232+616
watch_frame() { "$build/bench/x_first_frame_watch" "$@"; }

# The start-up figures scatter by several milliseconds on a busy machine: three times as many
# starts as runs, the two programs taking turns.
talmiro_first=() talmiro_peak=() bare_first=() bare_peak=() accel_peak=()
for _ in $(seq $((3 * runs))); do
    read -r f p _ < <(SDL_FRAMEBUFFER_ACCELERATION=0 watch_frame "$region" AAAAAA 0.02 \
        "$work/bare_window")
    bare_first+=("$f") bare_peak+=("$p")
    read -r f p _ < <(watch_frame "$region" AAAAAA 0.02 "$program" --windowed)
    talmiro_first+=("$f") talmiro_peak+=("$p")
done
for _ in 1 2 3; do
    read -r _ p _ < <(TALMIRO_ACCELERATED=1 watch_frame "$region" AAAAAA 0.02 "$program" --windowed)
    accel_peak+=("$p")
done

# Waiting at the title, with whatever sound driver SDL finds here. The bare program with SDL's
# sound started shows what a sound subsystem left open costs.
read -r _ _ idle_cpu idle_wakes idle_threads < <(watch_frame --idle=20 "$region" AAAAAA 0.02 \
    "$program" --windowed)
bare_sound=$(SDL_FRAMEBUFFER_ACCELERATION=0 watch_frame --idle=20 "$region" AAAAAA 0.02 \
    "$work/bare_window" --audio)
sound_driver=$(head -n1 <<<"$bare_sound")
read -r _ _ bare_sound_cpu bare_sound_wakes _ < <(tail -n1 <<<"$bare_sound")

# The ski game for 20 s: F10 at the title saves an empty roster and opens the teacher's menu,
# whose choice 2 starts the game; "Y" every second starts the next try.
task_cpu_ms() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.3f", ns / 1e6 }'
}
"$program" --windowed >/dev/null 2>&1 &
program_pid=$!
window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1)
sleep 1
xdotool windowfocus --sync "$window"
xdotool key F10
sleep 0.5
xdotool type N
sleep 0.5
xdotool type 2
xdotool key Return
sleep 0.5
ski_c0=$(task_cpu_ms "$program_pid")
for _ in $(seq 20); do
    sleep 1
    xdotool type Y
done
ski_c1=$(task_cpu_ms "$program_pid")
kill -TERM "$program_pid"
wait "$program_pid" || true
program_pid=""
ski_cpu=$(awk -v a="$ski_c0" -v b="$ski_c1" 'BEGIN { printf "%.3f", (b - a) / 1000 }')

# Pauses through the window backend, timed inside (the window has no outside clock as exact as
# the terminal's bytes), at nice 0 and 5.
window_pauses() {
    nice -n "$1" "$build/bench/talmiro_window_bench" --benchmark_format=csv 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); column[$i] = i } }
                 /BM_WindowPause/ { gsub(/"/, "", $1); print $1, $3, $column["cpu_pct"] }'
}
window_pauses_0=$(window_pauses 0)
window_pauses_5=$(window_pauses 5)
# The ski game's start wait, read back from the X server: its length over 500 ms, and the share
# of a core the program took meanwhile.
read -r _ window_start _ window_start_cpu < <("$build/bench/window_start_wait_probe" 5)
kill "$xvfb_pid"
xvfb_pid=""

# --- The terminal, on pseudo-terminals of its own -----------------------------------------
terminal_start=() terminal_peak=() bare_term_start=() bare_term_peak=()
for _ in $(seq $((runs + 2))); do
    read -r t p < <("$build/bench/pty_start_watch" "TO START" "$work/bare_terminal")
    bare_term_start+=("$t") bare_term_peak+=("$p")
    read -r t p < <("$build/bench/pty_start_watch" "TO START" "$program" --display=terminal)
    terminal_start+=("$t") terminal_peak+=("$p")
done

lengths=(500:20 2000:10 10000:5 25000:3 90000:3)
probe() { "$build/bench/terminal_pause_probe" "$@" "${lengths[@]}"; }
pauses_0=$(probe --nice=0)
pauses_5=$(probe --nice=5)
reference_0=$(probe --nice=0 --reference)
reference_5=$(probe --nice=5 --reference)
read -r _ _ terminal_start _ _ terminal_start_cpu < <("$build/bench/terminal_pause_probe" start:5)

# --- The whole lesson on the headless platform ---------------------------------------------
lesson_ms=$("$build/bench/talmiro_bench" --benchmark_filter=WholeLesson \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '/_median/ { printf "%.1f", $3 }')

# --- Sleeping 10,000 times 50 us, bare ------------------------------------------------------
bare_sleeps=()
for _ in 1 2 3; do
    bare_sleeps+=("$("$work/bare_sleep")")
done

# --- The table -----------------------------------------------------------------------------
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
check() { awk "BEGIN { print (($1) ? \"yes\" : \"**no**\") }"; }
tp=$(median "${talmiro_peak[@]}") bp=$(median "${bare_peak[@]}") ap=$(median "${accel_peak[@]}")
tf=$(median "${talmiro_first[@]}") bf=$(median "${bare_first[@]}")
ts=$(median "${terminal_start[@]}") bs=$(median "${bare_term_start[@]}")
tm=$(median "${terminal_peak[@]}") bm=$(median "${bare_term_peak[@]}")
# Ratios of every length: the worst median is what a goal is held to.
spread() { awk '{ d = $3 - 1; if (d < 0) d = -d; if (d > w) w = d } END { printf "%.3f", 100 * w }' <<<"$1"; }
first_length() { awk 'NR == 1 { d = $3 - 1; if (d < 0) d = -d; printf "%.3f", 100 * d }' <<<"$1"; }
long_spread() { awk 'NR > 1 { d = $3 - 1; if (d < 0) d = -d; if (d > w) w = d } END { printf "%.3f", 100 * w }' <<<"$1"; }
percent() { awk -v r="$1" 'BEGIN { printf "%+.3f %%", 100 * (r - 1) }'; }

table=$(
    cat <<EOF
Measured $(date -u +%Y-%m-%d) by \`bench/goals.sh $runs\` on $(nproc) cores, $(uname -r); medians
of $((3 * runs)) window starts and $((runs + 2)) terminal starts, the program at \`build/talmiro\` (RelWithDebInfo), the
references built in the same run with the same compiler.

| Figure | talmiro | Reference, same run | Goal | Met |
|---|---:|---:|---|:-:|
| Peak memory (VmHWM), window at the title under Xvfb | $(mib "$tp") MiB | bare SDL2, software path: $(mib "$bp") MiB | ≤ reference + 3 MiB | $(check "$tp <= $bp + 3072") |
| same, \`TALMIRO_ACCELERATED=1\` (SDL's renderer: software OpenGL here) | $(mib "$ap") MiB | | shows what the default saves | |
| Start to title drawn, window (960x720, read back without pause) | $tf ms | bare first frame: $bf ms | ≤ reference + 5 ms | $(check "$tf <= $bf + 5") |
| Processor time over 20 s of the ski game, window | $ski_cpu s | | ≤ 0.10 s | $(check "$ski_cpu <= 0.10") |
| Processor time over 20 s at the title, window (sound driver here: $sound_driver) | $(awk -v c="$idle_cpu" 'BEGIN { printf "%.3f", c / 1000 }') s; $idle_wakes wake-ups of its $idle_threads threads | bare SDL2 with its sound started: $(awk -v c="$bare_sound_cpu" 'BEGIN { printf "%.3f", c / 1000 }') s; $bare_sound_wakes wake-ups | 0.000 s | $(check "$idle_cpu < 0.5") |
| Real pauses from outside, terminal, nice 0: worst median error of 2000–90000 counts; of 500 | $(long_spread "$pauses_0") %; $(first_length "$pauses_0") % | absolute-deadline sleep: $(long_spread "$reference_0") %; $(first_length "$reference_0") % | ≤ 0.05 %; 500 counts ≤ 0.2 % | $(check "$(long_spread "$pauses_0") <= 0.05 && $(first_length "$pauses_0") <= 0.2") |
| same, nice 5 | $(long_spread "$pauses_5") %; $(first_length "$pauses_5") % | $(long_spread "$reference_5") %; $(first_length "$reference_5") % | ≤ 0.05 %; 500 counts ≤ 0.2 % | $(check "$(long_spread "$pauses_5") <= 0.05 && $(first_length "$pauses_5") <= 0.2") |
| The ski game's start wait (500 ms), from outside: its error, window; terminal | $(percent "$window_start"); $(percent "$terminal_start") | | within 1 % | $(check "($window_start - 1)^2 <= 0.0001 && ($terminal_start - 1)^2 <= 0.0001") |
| its processor time, window; terminal | $window_start_cpu %; $terminal_start_cpu % of a core | 10,000 bare absolute sleeps of 50 µs: $(median "${bare_sleeps[@]}") % | ≤ 1 % | $(check "$window_start_cpu <= 1 && $terminal_start_cpu <= 1") |
| Start to first screen, terminal (80x25 pseudo-terminal) | $ts ms | bare ncurses: $bs ms | ≤ reference + 3 ms | $(check "$ts <= $bs + 3") |
| its peak memory | $(mib "$tm") MiB | $(mib "$bm") MiB | ≤ reference + 2 MiB | $(check "$tm <= $bm + 2048") |
| A whole lesson on the headless platform (\`talmiro_bench\`, median of 3) | $lesson_ms ms | | ≤ 10 ms | $(check "$lesson_ms <= 10") |

Pauses in detail: measured/nominal − 1, median of the repeats (500 counts ×20, 2000 ×10, 10000
×5, 25000 and 90000 ×3). Outside: the time between the bytes of two screen changes arriving on
the pseudo-terminal; inside: the program's own clock around \`pause\`.

| Counts | Nominal | Terminal outside, nice 0 | inside | outside, nice 5 | inside | Absolute sleep, nice 0 | nice 5 |
|---:|---:|---:|---:|---:|---:|---:|---:|
$(paste -d' ' <(echo "$pauses_0") <(echo "$pauses_5") <(echo "$reference_0") <(echo "$reference_5") |
        awk '{ printf "| %s | %s ms | %+.3f %% | %+.3f %% | %+.3f %% | %+.3f %% | %+.3f %% | %+.3f %% |\n",
               $1, $2, 100 * ($3 - 1), 100 * ($4 - 1), 100 * ($8 - 1), 100 * ($9 - 1),
               100 * ($13 - 1), 100 * ($18 - 1) }')

Window pauses, timed inside through the real SDL backend (\`talmiro_window_bench\`, three runs):

| Pause | Mean, nice 0 | Processor time | Mean, nice 5 | Processor time |
|---|---:|---:|---:|---:|
$(paste -d' ' <(echo "$window_pauses_0") <(echo "$window_pauses_5") |
        awk '{ split($1, a, "/"); n = a[2]; r = a[3];
               printf "| %s × %s count%s | %.2f ms | %.2f %% | %.2f ms | %.2f %% |\n",
                      r, n, n == 1 ? "" : "s", $2, $3, $5, $6 }')

The first pause of each run includes opening the window. Pauses of one count made one by one
(the last row) only sleep, and on this machine the kernel's wake-up from a 50 µs sleep costs
about 9 µs of processor time by itself (the bare sleeps above). The ski game's start wait is
10,000 of them with nothing drawn in between, so it is one wait to the end of its last count
that ends at the student's first key (`Console::pollKeyEachCount`).
EOF
)

if ((print_only)); then
    echo "$table"
    exit 0
fi
python3 - "$root/BENCHMARKS.md" "$table" <<'EOF'
import sys
path, table = sys.argv[1], sys.argv[2]
text = open(path).read()
begin, end = "<!-- goals: begin -->", "<!-- goals: end -->"
if begin not in text or end not in text:
    sys.exit("BENCHMARKS.md has no goals markers")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(path, "w").write(head + begin + "\n" + table + "\n" + end + tail)
EOF
echo "BENCHMARKS.md: goals table written"
