#!/usr/bin/env bash
# The display goes away under a running window: the X server stops, another client kills the
# window's connection (as xkill does), or another client destroys the window itself while the
# connection stays (as a window manager or a desktop tool may). Each time the program writes the score file of a student
# who has logged in, says on standard error that the display was lost, and ends with status 4;
# at the title screen there is nothing to save and the ending is the same.
#
# Usage: lost_display_test.sh PATH-TO-PROGRAM PATH-TO-DESTROY_WINDOW
# Needs Xvfb and xdotool; destroy_window (destroy_window.cpp) destroys a window given its id.
set -euo pipefail

program=$(realpath "$1")
destroyer=$(realpath "$2")
# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"
begin_window_test
export SDL_AUDIODRIVER=dummy

# One run: start the program on a server of its own, log in when asked, then lose the display
# the way asked (stop-server, kill-client or destroy-window) and check the ending.
trial() {
    local how=$1 login=$2
    local dir="$work/$how-$login"
    mkdir -p "$dir/run"
    start_private_xvfb "$dir" || fail "$how: Xvfb did not start"
    (cd "$dir/run" && exec "$program" --windowed --pause-unit=0 2>"$dir/stderr") &
    program_pid=$!
    local window
    window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1) ||
        fail "$how: no window"
    xdotool windowfocus --sync "$window"
    if [[ $login == logged-in ]]; then
        sleep 0.5
        xdotool type --delay 50 T
        sleep 0.5
        xdotool type --delay 50 ANNA
        xdotool key Return
        sleep 0.3
        xdotool type --delay 50 OPA
        xdotool key Return
        # The login ends at once (pause unit 0) and the introduction waits for a key.
        sleep 1
    fi
    case $how in
        stop-server) kill -TERM "$xvfb_pid" ;;
        kill-client) xdotool windowkill "$window" ;;
        destroy-window) "$destroyer" "$window" ;;
    esac
    local status=0
    timeout 10 tail --pid="$program_pid" -f /dev/null || fail "$how: the program did not end"
    wait "$program_pid" || status=$?
    program_pid=""
    kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""

    ((status == 4)) || fail "$how, $login: exit status $status ($(cat "$dir/stderr"))"
    grep -qx "talmiro: the connection to the display was lost" "$dir/stderr" ||
        fail "$how, $login: standard error says: $(cat "$dir/stderr")"
    if [[ $login == logged-in ]]; then
        [[ -f "$dir/run/!AANNA.KVL" ]] || fail "$how: no score file: $(ls -A "$dir/run")"
        head -c 60 "$dir/run/!AANNA.KVL" | grep -q "ANNAOPA" ||
            fail "$how: the score file is not ANNA's"
    else
        [[ -z $(ls -A "$dir/run") ]] || fail "$how: a file at the title screen: $(ls -A "$dir/run")"
    fi
    echo "$how, $login: status 4$([[ $login == logged-in ]] && echo ", score file written")"
}

trial stop-server logged-in
trial kill-client logged-in
trial destroy-window logged-in
trial stop-server at-title
trial destroy-window at-title
echo "lost display test passed"
