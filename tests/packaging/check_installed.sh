#!/usr/bin/env bash
# Checks the files of an installed talmiro with the tools a distribution checks them with:
#   check_installed.sh man|desktop|metainfo|program PREFIX
# PREFIX is where the program was installed (a staging tree or an unpacked package), for
# example /tmp/root/usr. Every tool's complaint, down to a warning, fails the check.
set -euo pipefail
check=$1
prefix=$2
share=$prefix/share

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command and fails when it fails or says anything on standard error.
quiet_or_fail() {
    local err
    err=$("$@" 2>&1 >/dev/null) || fail "$* exited with status $?: $err"
    [ -z "$err" ] || fail "$* warned: $err"
}

case $check in
man)
    page=$share/man/man6/talmiro.6.gz
    [ -f "$page" ] || fail "no man page at $page"
    gzip -t "$page" || fail "$page is not a whole gzip file"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    gzip -dc "$page" >"$scratch/talmiro.6"
    # groff checks the roff; man renders it as a reader gets it, at two widths, since a table
    # or a long word can break at one width only.
    quiet_or_fail groff -ww -man -z "$scratch/talmiro.6"
    for width in 80 60; do
        err=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
            fail "man -l $page exited with status $?: $err"
        [ -z "$err" ] || fail "man --warnings at width $width: $err"
    done
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES "EXIT STATUS" EXAMPLES; do
        grep -q "^$heading\$" <<<"$text" || fail "the man page has no $heading section"
    done
    ;;
desktop)
    entry=$share/applications/talmiro.desktop
    quiet_or_fail desktop-file-validate "$entry"
    # The menu starts what Exec names, found on the PATH: it must be the installed program.
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    program=${exec_line%% *}
    [ -x "$prefix/bin/$program" ] || fail "Exec=$exec_line names no program in $prefix/bin"
    # The class server's entry starts the same program in a terminal window, which stays open
    # after a failed start so that its line can be read.
    server_entry=$share/applications/talmiro-serve.desktop
    quiet_or_fail desktop-file-validate "$server_entry"
    grep -qx 'Name=talmiro class server' "$server_entry" || fail "the server's entry is misnamed"
    grep -qx 'Terminal=true' "$server_entry" || fail "the server's entry opens no terminal"
    server_exec=$(sed -n 's/^Exec=//p' "$server_entry")
    [[ $server_exec == 'sh -c "talmiro serve || '* ]] || fail "the server's entry starts no server: $server_exec"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in scalable/apps/$icon.svg 48x48/apps/$icon.png 128x128/apps/$icon.png \
        256x256/apps/$icon.png; do
        [ -f "$share/icons/hicolor/$size" ] || fail "icon $size missing"
    done
    for size in 48 128 256; do
        file "$share/icons/hicolor/${size}x$size/apps/$icon.png" | grep -q "$size x $size" ||
            fail "the ${size}x$size icon is not $size pixels square"
    done
    ;;
metainfo)
    shopt -s nullglob
    files=("$share"/metainfo/*.metainfo.xml)
    [ ${#files[@]} -eq 1 ] || fail "expected one metainfo file in $share/metainfo, found ${#files[@]}"
    out=$(appstreamcli validate --no-net "${files[0]}" 2>&1) || fail "appstreamcli: $out"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${files[0]}")
    [ -f "$share/applications/$launchable" ] || fail "the metadata launches $launchable, not installed"
    ;;
program)
    # The installed program runs from where it was put, and says who it is.
    version=$("$prefix/bin/talmiro" --version) || fail "talmiro --version exited with status $?"
    [[ $version =~ ^talmiro\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "talmiro --version said '$version'"
    help=$("$prefix/bin/talmiro" --help) || fail "talmiro --help exited with status $?"
    [[ $help == "Usage: talmiro "* ]] || fail "talmiro --help said '$help'"
    # The two things a teacher most needs: how to take the program over, and what follows.
    grep -q '^Keys: F10 hands the program to the teacher' <<<"$help" || fail "talmiro --help never names F10"
    grep -q "the teacher's menu follows" <<<"$help" || fail "talmiro --help never names the teacher's menu"
    serve_help=$("$prefix/bin/talmiro" serve --help) || fail "talmiro serve --help exited with status $?"
    for text in "$help" "$serve_help"; do
        awk 'length > 80 { exit 1 }' <<<"$text" || fail "a help text is wider than 80 columns: $text"
    done
    ;;
*)
    fail "unknown check '$check' (man, desktop, metainfo or program)"
    ;;
esac
