#!/usr/bin/env bash
# The program refuses a score folder it cannot save in before any display opens: with each
# display asked for, one line on standard error naming the folder and the reason, status 2,
# nothing on standard output and nothing made anywhere. No display is there to open, so a
# program that checked too late would fail for that instead. As root, a read-only and a full
# tmpfs too, mounted in a mount namespace of this test alone.
#
# Usage: score_folder_startup_check.sh PATH-TO-PROGRAM
set -euo pipefail

program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
touch a-file

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect_refused FOLDER REASON: for both displays.
expect_refused() {
    local folder=$1 reason=$2 display status
    for display in window terminal; do
        status=0
        "$program" --display=$display --scores="$folder" </dev/null >out 2>err || status=$?
        ((status == 2)) || fail "$display, $folder: status $status: $(cat err)"
        [[ ! -s out ]] || fail "$display, $folder: standard output: $(cat out)"
        [[ $(wc -l <err) == 1 ]] || fail "$display, $folder: not one line: $(cat err)"
        grep -qF "'$folder': $reason" err || fail "$display, $folder: $(cat err)"
    done
}

expect_refused "$work/missing" "the folder does not exist"
expect_refused "$work/a-file" "it is not a folder"
[[ $(ls -A | sort | tr '\n' ' ') == "a-file err out " ]] || fail "left behind: $(ls -A)"

if [[ $(id -u) == 0 ]] && unshare --mount true 2>/dev/null; then
    export -f expect_refused fail
    export program work
    unshare --mount bash -euo pipefail -c '
        mount --make-rprivate /
        mkdir "$work/ro" "$work/full"
        mount -t tmpfs -o size=64k,ro tmpfs "$work/ro"
        mount -t tmpfs -o size=64k tmpfs "$work/full"
        head -c 65536 /dev/zero >"$work/full/filler" 2>/dev/null || true
        expect_refused "$work/ro" "read-only file system"
        expect_refused "$work/full" "the disk is full"
        [[ $(ls -A "$work/full") == filler ]] || fail "probe left on the full disk"
    '
else
    echo "not root or no mount namespace: the read-only and full folders are left out"
fi
echo "score folder start-up check passed"
