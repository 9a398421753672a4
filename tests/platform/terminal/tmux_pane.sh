# The program in a tmux pane, for the terminal's whole-run scripts: sourced, after they set
# `talmiro`. Each run gets a tmux server of its own (a server that is still shutting down must
# not meet the next run's client on the same socket), all under one scratch folder that is the
# current folder and is removed at the end; the pane read back by the screen's row and column.

export LC_ALL=C.UTF-8
unset TMUX

runs=0
socket="run0"
scratch=$(mktemp -d)
export TMUX_TMPDIR="$scratch"
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    for ((k = 1; k <= runs; k++)); do
        tmux -L "run$k" kill-server 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

captured=""
capture() { captured=$(tm capture-pane -p -t main); }

fail() {
    echo "FAIL: $*" >&2
    echo "--- the pane shows:" >&2
    tm capture-pane -p -t main >&2 || true
    exit 1
}

# Where the screen's row 1 and column 1 stand in the pane, 0-based; set by `start`.
pane_top=0
pane_left=0

# The text of `length` cells from the screen's (row, column), 1-based, of the last capture;
# blanks past the end of a line count as the blanks they are on the screen.
text_at() {
    local row=$1 column=$2 length=$3 line
    line=$(sed -n "$((row + pane_top))p" <<<"$captured")
    line=$(printf '%-120s' "$line")
    printf '%s' "${line:column + pane_left - 1:length}"
}

# Waits (at most `seconds`) until the text stands at (row, column).
wait_at() {
    local row=$1 column=$2 text=$3 seconds=${4:-15}
    local deadline=$((SECONDS + seconds))
    while :; do
        capture
        [[ "$(text_at "$row" "$column" "${#text}")" == "$text" ]] && return 0
        ((SECONDS < deadline)) || fail "waited ${seconds}s for \"$text\" at row $row column $column"
        sleep 0.02
    done
}

expect_at() {
    # The terminal may still be taking in the rest of an update when the pane is read, so a
    # text that belongs to the screen already shown gets a moment to arrive.
    wait_at "$1" "$2" "$3" 5
}

keys() { tm send-keys -t main "$@"; }
# A reply typed at the prompt on `row`: it must be on the screen, after the "? ", before Enter
# sends it. Shown as the program takes it: capitals with --capitals.
reply() {
    local row=$1 typed=$2 shown=${3:-$2}
    tm send-keys -t main -l "$typed"
    wait_at "$row" 1 "? $shown " 5
    tm send-keys -t main Enter
}

# Starts the program with the given options in a fresh pane (40x25 unless `pane_size` says
# otherwise) whose current directory is a new empty directory. A wrapper records the terminal
# settings before and after, the exit status and standard error, then leaves the pane open for
# inspection. The program starts once everything it writes to the terminal is recorded too
# (in $state/output). `program_env` goes before the command (TERM=dumb, say).
pane_size=40x25
program_env=""
# Set to 1 for standard error on the pane itself, as a teacher's terminal has it.
errors_on_pane=0
start() {
    rundir=$(mktemp -d "$scratch/run.XXXX")
    state=$(mktemp -d "$scratch/state.XXXX")
    local errors="2>'$state/stderr'"
    ((errors_on_pane)) && errors=""
    touch "$state/stderr"
    cat >"$state/wrapper.sh" <<WRAP
until [ -e "$state/go" ]; do sleep 0.02; done
stty -g >"$state/stty.before"
$program_env "$talmiro" --display=terminal $* $errors
echo \$? >"$state/status"
stty -g >"$state/stty.after"
echo "PROGRAM ENDED"
exec sleep 600
WRAP
    tm kill-server 2>/dev/null || true
    runs=$((runs + 1))
    socket="run$runs"
    local width=${pane_size%x*} height=${pane_size#*x}
    tm new-session -d -s main -x "$width" -y "$height" -c "$rundir" "sh '$state/wrapper.sh'"
    tm pipe-pane -t main "cat >'$state/output'"
    touch "$state/go"
    pane_left=$(((width - 40) / 2))
    pane_top=$((height >= 25 ? (height - 25) / 2 : 0))
}
