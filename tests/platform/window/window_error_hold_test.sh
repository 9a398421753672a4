#!/usr/bin/env bash
# A run-time error in the window: its line is on standard error at once and stays on the
# picture (screenshots a second apart) until a key is pressed, or until the window is closed;
# then the program ends with status 3.
#
# Usage: window_error_hold_test.sh PATH-TO-PROGRAM
# Needs Xvfb, xdotool and ImageMagick (import, convert).
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=picture_reading.sh
source "$here/picture_reading.sh"
begin_window_test

start_private_xvfb "$work" || fail "Xvfb did not start"
export SDL_AUDIODRIVER=dummy

# The error line: after "STOP! CALL THE TEACHER." on row 20, on row 22 (an empty roster adds
# no "SAVING SCORES ..." line). A folder where the score file should go makes the save fail.
error_shown() { has_text 20 1 23 && has_text 22 1 26 && is_blank 22 28 40 && is_blank 1 1 40; }

# run_to_the_error: starts the program and brings it to the error line.
run_to_the_error() {
    rm -rf "$work/run"
    mkdir -p "$work/run/!.KVL"
    cd "$work/run"
    "$program" --windowed --pause-unit=0 >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1) || fail "no window"
    xdotool windowfocus --sync "$window"
    eventually has_text 17 3 31 || fail "no title screen"
    xdotool key F10
    eventually error_shown || fail "no error line on row 22"
    grep -qx 'Error 75  at pgm-ctr: 530 ' "$work/stderr" ||
        fail "standard error: $(cat "$work/stderr")"
    # Still there a second later, with the program waiting.
    sleep 1
    shot
    error_shown || fail "the error line went without a key"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended without a key"
}

# expect_ended_with_status_3: within ten seconds.
expect_ended_with_status_3() {
    local status=0
    timeout 10 tail --pid="$program_pid" -f /dev/null || fail "the program did not end"
    wait "$program_pid" || status=$?
    program_pid=""
    ((status == 3)) || fail "exit status $status"
}

run_to_the_error
xdotool key space
expect_ended_with_status_3

run_to_the_error
kill -TERM "$program_pid"  # as closing the window asks the program to quit
expect_ended_with_status_3

echo "window error hold test passed"
