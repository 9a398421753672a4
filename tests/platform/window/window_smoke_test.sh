#!/usr/bin/env bash
# Drives the program's window on a private X server: the title screen is drawn, only a capital
# T starts, the picture follows a resize, Alt+Enter reaches no one but the window, the login's
# line input takes typed characters, Backspace and Enter, two quick bells play one after the
# other, and a signal ends the run with status 0 after writing the score file.
#
# Usage: window_smoke_test.sh PATH-TO-PROGRAM
# Needs Xvfb, xdotool and ImageMagick (import, convert).
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
begin_window_test

start_private_xvfb "$work" || fail "Xvfb did not start"
# SDL's disk driver plays into a file, at the pace of a real device: the bells can be read back.
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/bell.raw"

# The program writes its score file into the current directory.
start_program_window

# --- Reading the picture (placement, shot, text_share, has_text, is_blank, eventually) ------

# shellcheck source=picture_reading.sh
source "$here/picture_reading.sh"

# A fingerprint of what one cell shows.
cell_print() {
    convert "$work/shot.png" -crop "$(cells_geometry "$1" "$2" "$2")" +repage -format '%#' info:
}

pixel_hex() {
    convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info:
}

is_mark() { awk -v s="$(text_share "$@")" 'BEGIN { exit !(s > 0.99) }'; }

# --- The title screen -----------------------------------------------------------------------

title_drawn() { has_text 5 4 10 && has_text 9 1 40 && has_text 17 3 31; }
eventually title_drawn || fail "title screen not drawn (rows 5, 9 and 17)"
[[ $(pixel_hex 2 2) == 0000AA ]] || fail "background is not blue: $(pixel_hex 2 2)"
is_blank 5 1 3 || fail "row 5 has text before column 4"
is_blank 2 1 40 || fail "row 2 is not empty"
title_print=$(convert "$work/shot.png" -format '%#' info:)

xdotool key t
sleep 0.5
shot
[[ $(convert "$work/shot.png" -format '%#' info:) == "$title_print" ]] ||
    fail "a small t changed the title screen"

# The picture keeps its proportions in a wider window, centred with blue margins.
xdotool windowsize --sync "$window" 1200 720
resized_drawn() { ((win_w == 1200)) && ((px == 120)) && has_text 17 3 31 && is_blank 17 33 40; }
eventually resized_drawn || fail "picture not redrawn in place after a resize"
[[ $(pixel_hex 60 360) == 0000AA ]] || fail "left margin is not blue"
xdotool windowsize --sync "$window" 960 720

# --- The login's line input -----------------------------------------------------------------

xdotool type --delay 50 T
login_shown() { has_text 10 2 31 && is_blank 10 1 1 && has_text 13 1 1 && is_mark 13 3 3; }
eventually login_shown || fail "no login screen after T (row 10 text, '? ' and mark on row 13)"

# Alt+Enter switches the display and is no key for the program: were it taken as Enter, the empty
# name would ring a third bell below.
# With no window manager on this server the screen is not really filled; what is checked is that
# the picture comes back whole in the window.
xdotool key --delay 200 alt+Return alt+Return
windowed_again() { ((win_w == 960 && win_h == 720)) && login_shown; }
eventually windowed_again || fail "login prompt lost after Alt+Enter twice (${win_w}x${win_h})"

# An empty name rings the bell and asks again; the second bell waits for the first.
xdotool key --delay 30 Return Return
sleep 0.3
eventually login_shown || fail "no login prompt after empty names"

xdotool type --delay 50 ANX
xdotool key --delay 50 BackSpace
xdotool type --delay 50 NA
typed() { has_text 13 3 6 && is_mark 13 7 7 && is_blank 13 8 40; }
eventually typed || fail "typed line not shown as ANNA with the mark after it"
[[ $(cell_print 13 3) == "$(cell_print 13 6)" ]] || fail "first and last A differ"
[[ $(cell_print 13 4) == "$(cell_print 13 5)" ]] || fail "the two N differ"
[[ $(cell_print 13 3) != "$(cell_print 13 4)" ]] || fail "A and N look the same"

xdotool key Return
section_shown() { has_text 10 2 36 && is_blank 12 1 40 && has_text 11 1 1 && is_mark 11 3 3; }
eventually section_shown || fail "Enter did not end the login name (no section prompt)"
xdotool type --delay 50 OPA
xdotool key Return
lesson_started() { ! is_mark 11 3 3 && has_text 1 1 40; }
eventually lesson_started || fail "the lesson did not go on after the section"

# --- Ending from outside ----------------------------------------------------------------------

kill -TERM "$program_pid"
status=0
timeout 10 tail --pid="$program_pid" -f /dev/null || fail "program did not end after SIGTERM"
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
[[ -f '!AANNA.KVL' ]] || fail "no score file after SIGTERM: $(ls -A)"

# Each bell: about 800 Hz for about a quarter second, as a run of non-zero 16-bit samples at
# 44100 Hz (1 kHz sign changes would be two per period).
read -r runs samples changes < <(od -An -v -td2 -w2 "$work/bell.raw" | awk '
    { v = $1 }
    v != 0 && prev == 0 { runs++ }
    v != 0 { n++; if (last != 0 && (v > 0) != (last > 0)) changes++; last = v }
    { prev = v }
    END { print runs + 0, n + 0, changes + 0 }')
((runs == 2)) || fail "expected two bells one after the other, heard $runs"
((samples > 2 * 9000 && samples < 2 * 13000)) || fail "bells last $samples samples in all"
((changes > 2 * 350 && changes < 2 * 450)) || fail "bells are not near 800 Hz ($changes changes)"

echo "window smoke test passed"
