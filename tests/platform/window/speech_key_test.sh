#!/usr/bin/env bash
# F2 on the word screen says the word through the window's sound device (SDL's disk driver
# writes what reaches it to a file), changes nothing on the screen, and espeak-ng is in the
# process only from then on.
#
# Usage: speech_key_test.sh PATH-TO-PROGRAM
# Needs Xvfb, xdotool, ImageMagick (import, convert, compare) and espeak-ng.
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
begin_window_test

start_private_xvfb "$work" || fail "Xvfb did not start"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw"
start_program_window
# shellcheck source=picture_reading.sh
source "$here/picture_reading.sh"

title_drawn() { has_text 17 3 31; }
eventually title_drawn || fail "title screen not drawn"
xdotool type --delay 50 T
login_shown() { has_text 10 2 31 && has_text 13 1 1; }
eventually login_shown || fail "no login screen after T"
xdotool type --delay 50 ANNA
xdotool key Return
section_asked() { has_text 10 2 38 && is_blank 13 3 6; }
eventually section_asked || fail "no section question"
xdotool type --delay 50 OPC
xdotool key Return
# The four pages of the introduction, each ended with Return.
for _ in 1 2 3 4; do
    sleep 0.5
    xdotool key Return
done
word_screen() { has_text 3 11 24 && has_text 19 1 23 && is_blank 21 1 40; }
eventually word_screen || fail "no word screen after the introduction"

grep -q libespeak-ng "/proc/$program_pid/maps" && fail "espeak-ng is loaded before the first word"
cp "$work/shot.png" "$work/before.png"
xdotool key F2
heard() { [[ -s $work/heard.raw ]] && [[ -n $(tr -d '\0' <"$work/heard.raw" | head -c 1) ]]; }
for _ in $(seq 100); do
    heard && break
    sleep 0.1
done
heard || fail "nothing reached the sound device after F2"
grep -q libespeak-ng "/proc/$program_pid/maps" || fail "the word was not said by espeak-ng"
shot
differing=$(compare -metric AE "$work/before.png" "$work/shot.png" null: 2>&1 || true)
[[ $differing == 0 ]] || fail "F2 changed the screen ($differing pixels)"

kill -TERM "$program_pid"
status=0
timeout 10 tail --pid="$program_pid" -f /dev/null || fail "program did not end after SIGTERM"
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "exit status $status after SIGTERM: $(cat "$work/stderr")"
echo "speech key test passed"
