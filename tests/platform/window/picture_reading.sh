# Sourced by the window's scripts: reading the program's picture back from screenshots of its
# window. Needs `window` (the X window id) and `work` (a scratch folder) to be set, and
# private_xvfb.sh sourced first; needs xdotool and ImageMagick (import, convert).

# Where the 4:3 picture lies in the window, in window pixels: px py pw ph (and win_w win_h).
placement() {
    local width height
    read -r width height < <(xdotool getwindowgeometry --shell "$window" |
        awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w, h }')
    read -r px py pw ph < <(picture_in 0 0 "$width" "$height")
    win_w=$width
    win_h=$height
}

shot() {
    placement
    timeout 5 import -window "$window" "$work/shot.png"
}

# The crop geometry of cells (row, first column .. last column), one pixel inside their edges
# so that rounding at the borders never reads a neighbour.
cells_geometry() {
    local row=$1 first=$2 last=$3
    local x0=$((px + pw * (first - 1) * 8 / 320 + 1))
    local x1=$((px + pw * last * 8 / 320 - 2))
    local y0=$((py + ph * (row - 1) * 8 / 200 + 1))
    local y1=$((py + ph * row * 8 / 200 - 2))
    echo "$((x1 - x0 + 1))x$((y1 - y0 + 1))+$x0+$y0"
}

# Share (0..1) of text-coloured pixels in cells (row, first..last).
text_share() {
    convert "$work/shot.png" -crop "$(cells_geometry "$1" "$2" "$3")" +repage \
        -fill black +opaque '#AAAAAA' -fill white -opaque '#AAAAAA' -format '%[fx:mean]' info:
}

has_text() { awk -v s="$(text_share "$@")" 'BEGIN { exit !(s > 0.02) }'; }
is_blank() { awk -v s="$(text_share "$@")" 'BEGIN { exit !(s == 0) }'; }

# Takes screenshots until the command succeeds on one, for up to five seconds; fails at once
# when the program (program_pid, if set) has ended and its window with it.
eventually() {
    for _ in $(seq 50); do
        if [[ -n ${program_pid:-} ]] && ! kill -0 "$program_pid" 2>/dev/null; then
            return 1
        fi
        shot
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}
