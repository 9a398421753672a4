#!/usr/bin/env bash
# Full screen as classrooms have it: on X servers of 1280x800 and 1920x1080 with no window
# manager (a kiosk session), and under a small window manager when one is installed. Each time
# the window must cover the screen and show the whole picture centred at 4:3, every pixel one
# of the four colours: the picture, sampled back to 320x200, is the same as in the 960x720
# window that Alt+Enter switches to (where each plane pixel is exactly 3x3.6 screen pixels),
# and the credit line's last letters stand where they belong. Alt+Enter switches back. A monitor
# that does not exist is one line and status 2. Where an X server with two monitors can be
# started (Xorg's dummy driver, which has outputs that xrandr can switch on), --monitor puts the
# picture on the one asked for, whole.
#
# Usage: full_screen_test.sh PATH-TO-PROGRAM
# Needs Xvfb, xdotool and ImageMagick; uses matchbox-window-manager, and Xorg with the dummy
# driver and xrandr, when they are there.
set -euo pipefail

program=$(realpath "$1")
here=$(dirname "${BASH_SOURCE[0]}")
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
program_pid=""
xorg_pid=""

stop_all() {
    if [[ -n $program_pid ]]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
    if [[ -n $xorg_pid ]]; then kill "$xorg_pid" 2>/dev/null || true; fi
    xorg_pid=""
    if [[ -n $wm_pid ]]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    program_pid=""
    wm_pid=""
    xvfb_pid=""
    rm -f "$work/display"
}
cleanup() {
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT

setting=""

# shellcheck source=tests/platform/window/private_xvfb.sh
source "$here/private_xvfb.sh"
export SDL_AUDIODRIVER=dummy

geometry() {
    xdotool getwindowgeometry --shell "$window" |
        awk -F= '$1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 }
                 $1 == "HEIGHT" { h = $2 } END { print x, y, w, h }'
}

shot() { import -window root "$work/shot.png"; }

# The picture at (PX PY PW PH) of the last screenshot, one sample per plane pixel.
sampled() {
    convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -sample '320x200!' "$work/$5.png"
}

# Share of text-coloured pixels in the cells (row, first..last) of the sampled picture.
text_share() {
    local image=$1 row=$2 first=$3 last=$4
    convert "$work/$image.png" -crop "$(((last - first + 1) * 8))x8+$(((first - 1) * 8))+$(((row - 1) * 8))" \
        +repage -fill black +opaque '#AAAAAA' -fill white -opaque '#AAAAAA' -format '%[fx:mean]' info:
}
has_text() { awk -v s="$(text_share "$@")" 'BEGIN { exit !(s > 0.05) }'; }

same_picture() { [[ $(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1) == 0 ]]; }

# Takes screenshots until the command succeeds on one, for up to five seconds.
eventually() {
    for _ in $(seq 50); do
        shot
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

title_drawn() {
    local rect
    read -r -a rect <<<"$picture"
    sampled "${rect[@]}" "$1" && has_text "$1" 5 4 10 && has_text "$1" 17 3 31 && has_text "$1" 9 39 40
}

# One setting: an X server of SIZE, with the window manager given (or none), the program full
# screen on it.
full_screen_on() {
    local size=$1 wm=${2:-}
    setting="${size}${wm:+ under $wm}"
    start_private_xvfb "$work" "$size" || fail "Xvfb did not start"
    if [[ -n $wm ]]; then
        "$wm" -use_titlebar no >/dev/null 2>&1 &
        wm_pid=$!
        sleep 0.5
    fi
    (cd "$work" && exec "$program" --pause-unit=0 >"$work/stdout" 2>"$work/stderr") &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1) || fail "no window"

    local screen_w=${size%x*} screen_h=${size#*x}
    # The window covers the screen.
    local deadline=$((SECONDS + 5))
    until [[ $(geometry) == "0 0 $screen_w $screen_h" ]]; do
        ((SECONDS < deadline)) || fail "the window is at $(geometry), not over the whole screen"
        sleep 0.1
    done
    picture=$(picture_in 0 0 "$screen_w" "$screen_h")
    eventually title_drawn full || fail "the title is not whole in the picture at $picture"
    # Crisp: nothing but the four colours, no blend at the glyphs' edges.
    local colours
    colours=$(convert "$work/shot.png" -unique-colors -format '%w' info:)
    ((colours <= 4)) || fail "$colours colours on the screen: the picture is smoothed"
    # Centred: the margins on either side are plain background.
    read -r px _ pw _ <<<"$picture"
    if ((px > 0)); then
        for margin in "${px}x${screen_h}+0+0" "${px}x${screen_h}+$((px + pw))+0"; do
            [[ $(convert "$work/shot.png" -crop "$margin" +repage -unique-colors -format '%w %[hex:p{0,0}]' info:) == "1 0000AA" ]] ||
                fail "the margin $margin is not plain background"
        done
    fi

    # Alt+Enter: the window, the same picture; and back to the whole screen. Without a window
    # manager the window is 960x720; a kiosk's window manager may keep every window as large as
    # the screen, and then the picture must still be the same in what it gives.
    xdotool windowfocus --sync "$window"
    xdotool key alt+Return
    if [[ -z $wm ]]; then
        deadline=$((SECONDS + 5))
        until read -r wx wy ww wh < <(geometry) && ((ww == 960 && wh == 720)); do
            ((SECONDS < deadline)) || fail "Alt+Enter did not give the 960x720 window ($(geometry))"
            sleep 0.1
        done
    else
        sleep 1
    fi
    windowed_same() {
        read -r wx wy ww wh < <(geometry)
        picture=$(picture_in "$wx" "$wy" "$ww" "$wh")
        title_drawn windowed && same_picture full windowed
    }
    eventually windowed_same || fail "the full-screen picture differs from the window's"
    xdotool key alt+Return
    deadline=$((SECONDS + 5))
    until [[ $(geometry) == "0 0 $screen_w $screen_h" ]]; do
        ((SECONDS < deadline)) || fail "Alt+Enter did not go back to full screen ($(geometry))"
        sleep 0.1
    done
    picture=$(picture_in 0 0 "$screen_w" "$screen_h")
    full_again() { title_drawn again && same_picture full again; }
    eventually full_again || fail "the picture is not whole after going back to full screen"

    kill -TERM "$program_pid"
    wait "$program_pid" || fail "exit status $? after SIGTERM: $(cat "$work/stderr")"
    program_pid=""
    stop_all
}

full_screen_on 1280x800
# Every other setting must show the very same picture.
cp "$work/full.png" "$work/reference.png"
full_screen_on 1920x1080
same_picture full reference || fail "the picture at 1920x1080 differs from the one at 1280x800"
if command -v matchbox-window-manager >/dev/null; then
    full_screen_on 1280x800 matchbox-window-manager
    same_picture full reference || fail "the picture differs from the one without a window manager"
else
    echo "matchbox-window-manager not installed: no run under a window manager"
fi

# There is one monitor: the second is one clear line and status 2, and no window.
setting="--monitor=2"
start_private_xvfb "$work" 1280x800 || fail "Xvfb did not start"
status=0
"$program" --monitor=2 >"$work/stdout" 2>"$work/stderr" || status=$?
((status == 2)) || fail "exit status $status"
[[ $(cat "$work/stderr") == "talmiro: there is no monitor 2: the desktop has 1" ]] ||
    fail "standard error: $(cat "$work/stderr")"
[[ ! -s $work/stdout ]] || fail "standard output: $(cat "$work/stdout")"
stop_all

# --- Two monitors: a laptop's 1280x800 screen and a 1920x1080 projector to its right ----------

# Starts Xorg with the dummy driver and switches on two of its outputs; returns 1 where that
# cannot be done (no Xorg, not allowed to start one).
start_two_monitors() {
    command -v Xorg >/dev/null && command -v xrandr >/dev/null &&
        [[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]] || return 1
    cat >"$work/xorg.conf" <<'CONF'
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3200 1080
    EndSubSection
EndSection
CONF
    Xorg -noreset -nolisten tcp -config "$work/xorg.conf" -logfile "$work/xorg.log" \
        -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
    xorg_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        kill -0 "$xorg_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [[ -s $work/display ]] || return 1
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
    xrandr --addmode DUMMY1 1920x1080 &&
        xrandr --output DUMMY0 --mode 1280x800 --pos 0x0 \
            --output DUMMY1 --mode 1920x1080 --pos 1280x0 || return 1
    # A full query makes the server bring the outputs' state up to date; SDL asks only for what
    # the server has already.
    xrandr >/dev/null
}

# The program on monitor N, full screen or with --windowed: its window must stand at X Y W H
# and show the whole picture.
on_monitor() {
    local monitor=$1 expected=$2
    shift 2
    setting="two monitors, --monitor=$monitor $*"
    (cd "$work" && exec "$program" --pause-unit=0 "--monitor=$monitor" "$@" >"$work/stdout" 2>"$work/stderr") &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^TALMIRO$' | head -n1) || fail "no window: $(cat "$work/stderr")"
    local deadline=$((SECONDS + 5))
    until [[ $(geometry) == "$expected" ]]; do
        ((SECONDS < deadline)) || fail "the window is at $(geometry), not at $expected"
        sleep 0.1
    done
    local place
    read -r -a place <<<"$expected"
    picture=$(picture_in "${place[@]}")
    on_monitor_drawn() { title_drawn monitor && same_picture monitor reference; }
    eventually on_monitor_drawn || fail "the picture at $picture is not the whole title screen"
    kill -TERM "$program_pid"
    wait "$program_pid" || fail "exit status $? after SIGTERM"
    program_pid=""
}

if start_two_monitors; then
    on_monitor 2 "1280 0 1920 1080"
    on_monitor 1 "0 0 1280 800"
    on_monitor 2 "1760 180 960 720" --windowed
    setting="two monitors, --monitor=3"
    status=0
    "$program" --monitor=3 >"$work/stdout" 2>"$work/stderr" || status=$?
    ((status == 2)) || fail "exit status $status"
    [[ $(cat "$work/stderr") == "talmiro: there is no monitor 3: the desktop has 2" ]] ||
        fail "standard error: $(cat "$work/stderr")"
else
    echo "no X server with two monitors here (Xorg's dummy driver and xrandr): left out"
fi
stop_all

echo "full screen test passed"
