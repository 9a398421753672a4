# Sourced by the window's scripts.

# Makes the test's scratch folder `work` and, at the script's end, stops the program
# (program_pid) and the X server (xvfb_pid) if they still run and removes the folder.
begin_window_test() {
    work=$(mktemp -d)
    xvfb_pid=""
    program_pid=""
    trap end_window_test EXIT
}

end_window_test() {
    if [[ -n $program_pid ]]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill -KILL "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}

# Ends the test with its reason (and the case `setting` names, when set), keeping the last
# screenshot ($work/shot.png), if there is one, beside the other temporary files for a look.
fail() {
    echo "FAIL${setting:+ ($setting)}: $*" >&2
    if [[ -f $work/shot.png ]]; then
        local kept
        kept="${TMPDIR:-/tmp}/$(basename "$0" .sh)_failure.png"
        cp "$work/shot.png" "$kept" && echo "last screenshot: $kept" >&2
    fi
    exit 1
}

# Starts a private X server on a free display (the server picks the number itself and reports
# it), sets xvfb_pid and exports DISPLAY.
# Usage: start_private_xvfb WORK-DIRECTORY [WIDTHxHEIGHT]; returns 1 when the server does not
# come up.
start_private_xvfb() {
    local work=$1 size=${2:-1280x1024}
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || return 1
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}

# Starts `program` windowed with instant pauses in a new folder $work/run (where its score file
# goes), its output in $work/stdout and $work/stderr, sets program_pid, and waits for its
# window: `window` names it, focused.
start_program_window() {
    mkdir "$work/run"
    cd "$work/run"
    "$program" --windowed --pause-unit=0 >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1) || fail "no window"
    xdotool windowfocus --sync "$window"
}

# The 4:3 picture inside a window of WIDTH x HEIGHT at (X, Y): PX PY PW PH on the screen.
picture_in() {
    local x=$1 y=$2 width=$3 height=$4 pw ph
    if ((width * 3 <= height * 4)); then
        pw=$width
        ph=$(((width * 3 + 2) / 4))
    else
        ph=$height
        pw=$(((height * 4 + 1) / 3))
    fi
    echo "$((x + (width - pw) / 2)) $((y + (height - ph) / 2)) $pw $ph"
}
