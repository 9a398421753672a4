#!/usr/bin/env bash
# F10 during a line input acts only after Return, and the 40x25 screen shows nothing of it: the
# window's title says so from the press until the line is ended, then is the program's name
# again, with the score saving that F10 leads to on the screen.
#
# Usage: hotkey_title_test.sh PATH-TO-PROGRAM
# Needs Xvfb, xdotool and ImageMagick (import, convert).
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
begin_window_test

start_private_xvfb "$work" || fail "Xvfb did not start"
export SDL_AUDIODRIVER=dummy
start_program_window
# shellcheck source=picture_reading.sh
source "$here/picture_reading.sh"

note="TALMIRO - F10: the teacher's menu follows after Return"
title_is() {
    local deadline=$((SECONDS + 10))
    until [[ "$(xdotool getwindowname "$window")" == "$1" ]]; do
        ((SECONDS < deadline)) || fail "title \"$(xdotool getwindowname "$window")\", not \"$1\""
        sleep 0.05
    done
}

title_drawn() { has_text 17 3 31; }
eventually title_drawn || fail "title screen not drawn"
xdotool type --delay 50 T
login_shown() { has_text 10 2 31 && has_text 13 1 1; }
eventually login_shown || fail "no login screen after T"
xdotool type --delay 50 AN
xdotool key F10
title_is "$note"
# The screen goes on as before: the name is typed on after F10.
xdotool type --delay 50 NA
typed() { has_text 13 3 6 && is_blank 13 8 40; }
eventually typed || fail "the name was not typed on after F10"
title_is "$note"
xdotool key Return
# F10 acts at the end of the line: the scores are saved, the title is the name again.
title_is "TALMIRO"
saved() { compgen -G '*.KVL' >/dev/null; }
eventually saved || fail "F10 did not lead to the score saving after Return"

kill -TERM "$program_pid"
status=0
timeout 10 tail --pid="$program_pid" -f /dev/null || fail "program did not end after SIGTERM"
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
echo "hotkey title test passed"
