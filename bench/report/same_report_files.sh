#!/bin/bash
# Runs two builds of the program over the same score folders and compares every file the
# report writes, byte for byte, with the time of making masked: the class page, the students'
# page, the three spreadsheet files, the filtered reports and the gradebook files.
# Usage: same_report_files.sh OLD_PROGRAM NEW_PROGRAM WORK_DIR FOLDER...
# Prints one line per folder and run; exits 1 at the first difference, leaving both outputs in
# WORK_DIR.
set -u
old=$1 new=$2 work=$3
shift 3
mask() {
    # "made 2026-12-25 18:40" on the pages; a gradebook file's name has the day's date in both.
    sed -E 's/made [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}/made (masked)/g' "$1"
}
runs=("" "--section=OPA" "--section=opb" "--since=2026-12-05 --until=2026-12-21" "--gradebook=moodle"
      "--gradebook=canvas --best" "--gradebook=csv")
status=0
for folder in "$@"; do
    for run in "${runs[@]}"; do
        for which in old new; do
            # Both into the same folder, which the terminal output names, then moved apart.
            rm -rf "$work/$which" "$work/out"
            mkdir -p "$work/out"
            program=$old
            [ "$which" = new ] && program=$new
            # shellcheck disable=SC2086
            "$program" report "$folder" --out="$work/out" $run >"$work/$which.out" 2>"$work/$which.err"
            echo "exit $?" >>"$work/$which.out"
            mv "$work/out" "$work/$which"
        done
        files=$(cd "$work/old" && ls)
        same=yes
        [ "$files" = "$(cd "$work/new" && ls)" ] || same="no (other files)"
        for f in $files; do
            cmp -s <(mask "$work/old/$f") <(mask "$work/new/$f") || same="no ($f)"
        done
        cmp -s "$work/old.out" "$work/new.out" || same="no (terminal output)"
        cmp -s "$work/old.err" "$work/new.err" || same="no (messages)"
        echo "$folder ${run:-(all)}: $(echo $files | wc -w) files, same: $same"
        if [ "$same" != yes ]; then
            status=1
            exit $status
        fi
    done
done
exit $status
