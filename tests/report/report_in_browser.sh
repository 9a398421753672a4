#!/usr/bin/env bash
# The report as a teacher meets it: the program itself reports a class's folder, Python's CSV
# reader reads the spreadsheet files back, and headless Chromium shows the page (a screenshot
# that must not be blank) and prints it (A4 landscape), with no console message on the way.
# Usage: report_in_browser.sh PROGRAM MAKE_CLASS_FOLDER [SCREENSHOT_COPY]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
make_folder=$(realpath "$2")
copy_to=${3:+$(realpath "$3")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As a teacher names it: the folder beside the one the report goes to.
cd "$work"
"$make_folder" class
"$program" report class --out=out >"$work/summary.txt"
grep -q "12 students, best possible score 92" "$work/summary.txt"

python3 "$here/read_back_csv.py" out

for kind in moodle canvas; do
  "$program" report class --out=grades --gradebook=$kind >/dev/null
done
"$program" report class --out=grades --gradebook=csv --best >/dev/null
python3 "$here/read_back_gradebook.py" grades

browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars
  --enable-logging=stderr --v=0)
# The browser's own start-up lines (D-Bus, GPU) are no fault of the page; only console lines are.
if [ "$(id -u)" -eq 0 ]; then
  browser+=(--no-sandbox)
fi
page="file://$work/out/class-report.html"

"${browser[@]}" --user-data-dir="$work/profile-shot" --window-size=1400,1000 \
  --screenshot="$work/shot.png" "$page" 2>"$work/shot.log" </dev/null
"${browser[@]}" --user-data-dir="$work/profile-print" --no-pdf-header-footer \
  --print-to-pdf="$work/page.pdf" "$page" 2>"$work/print.log" </dev/null

# The page has no script, so any console line is a fault of the page (a blocked load, a
# refused inline script).
if grep -h "CONSOLE" "$work/shot.log" "$work/print.log"; then
  echo "FAIL: the page wrote to the browser's console" >&2
  exit 1
fi

# Not blank: a page of tables, bars and a heat map has many colours and real contrast.
colours=$(identify -format '%k' "$work/shot.png")
spread=$(identify -format '%[fx:int(1000*standard_deviation)]' "$work/shot.png")
echo "screenshot: $colours colours, spread $spread"
if [ "$colours" -lt 50 ] || [ "$spread" -lt 50 ]; then
  echo "FAIL: the screenshot looks blank" >&2
  exit 1
fi

# The screen keeps every word, the print only those somebody missed.
grep -q '<tr class="unmissed"><th scope="row">SAYING</th>' "$work/out/class-report.html" ||
  { echo "FAIL: the page lost a word nobody missed" >&2; exit 1; }

if ! command -v pdfinfo >/dev/null || ! command -v pdftotext >/dev/null; then
  echo "SKIP: the printed page's checks need pdfinfo and pdftotext (poppler-utils)"
else
  info=$(pdfinfo "$work/page.pdf")
  echo "$info" | grep -E "^(Pages|Page size)"
  # A4 landscape: 842 x 595 points.
  echo "$info" | grep -Eq "^Page size: +84[12]\.[0-9]+ x 59[45]\.[0-9]+ pts" ||
    { echo "FAIL: not printed on A4 landscape" >&2; exit 1; }
  # The heat map's last word column is on the paper, not cut off at its edge.
  pdftotext -layout "$work/page.pdf" "$work/page.txt"
  grep -q "48 DOCTOR" "$work/page.txt" ||
    { echo "FAIL: the printed page lost the last column" >&2; exit 1; }
  # Words nobody missed are left out of the printed table (the heat map still names them).
  if grep -Eq "^ *SAYING +1 +0 +0" "$work/page.txt"; then
    echo "FAIL: the print lists a word nobody missed" >&2
    exit 1
  fi
  # A student's own page, printed for a parents' evening: one A4 page.
  "${browser[@]}" --user-data-dir="$work/profile-student" --no-pdf-header-footer \
    --print-to-pdf="$work/student.pdf" "file://$work/out/class-students.html#OPD-MARIA" \
    2>"$work/student.log" </dev/null
  student=$(pdfinfo "$work/student.pdf")
  echo "$student" | grep -E "^(Pages|Page size)" | sed 's/^/student page: /'
  echo "$student" | grep -Eq "^Pages: +1$" ||
    { echo "FAIL: a student's page is not one page" >&2; exit 1; }
  echo "$student" | grep -Eq "^Page size: +59[45]\.[0-9]+ x 84[12]\.[0-9]+ pts" ||
    { echo "FAIL: a student's page is not A4" >&2; exit 1; }
  pdftotext -layout "$work/student.pdf" - | grep -q "MARIA" ||
    { echo "FAIL: the printed student's page does not name MARIA" >&2; exit 1; }
  if pdftotext -layout "$work/student.pdf" - | grep -q "Each student's results"; then
    echo "FAIL: the print holds the list of students, not MARIA's page alone" >&2
    exit 1
  fi
  if grep -h "CONSOLE" "$work/student.log"; then
    echo "FAIL: the student's page wrote to the browser's console" >&2
    exit 1
  fi
  # A student who missed 20 of the 48 words (five of them at both questions), each row with
  # the word's hint of up to four lines, still prints on one A4 page, every missed word on it.
  "$make_folder" many --many-missed
  "$program" report many --out=many-out >/dev/null
  "${browser[@]}" --user-data-dir="$work/profile-many" --no-pdf-header-footer \
    --print-to-pdf="$work/many.pdf" "file://$work/many-out/class-students.html#OPB-PATRICIA" \
    2>"$work/many.log" </dev/null
  many=$(pdfinfo "$work/many.pdf")
  echo "$many" | grep -E "^Pages" | sed 's/^/student with 20 words missed: /'
  echo "$many" | grep -Eq "^Pages: +1$" ||
    { echo "FAIL: the page of a student who missed 20 words is not one page" >&2; exit 1; }
  rows=$(pdftotext -layout "$work/many.pdf" - | grep -Ec "^ *[A-Z]+ +(prefix/suffix|part of) ")
  [ "$rows" -eq 25 ] ||
    { echo "FAIL: the printed page shows $rows missed questions, not 25" >&2; exit 1; }
  # Twelve students fit on four pages once the unmissed words are left out (five with them),
  # and no page ends in a heading whose table went on to the next.
  pages=$(echo "$info" | awk '/^Pages:/ {print $2}')
  [ "$pages" -le 4 ] || { echo "FAIL: printed on $pages pages, not at most 4" >&2; exit 1; }
  for ((p = 1; p <= pages; p++)); do
    last=$(pdftotext -layout -f "$p" -l "$p" "$work/page.pdf" - | grep -v '^[[:space:]]*$' |
      tail -n 1 | sed 's/^ *//; s/ *$//')
    case "$last" in
      Students | Scores | Words | Attempts | "Files to look at" | \
        "Wrong answers by student and word" | "How many students'"*)
        echo "FAIL: page $p ends in the heading '$last'" >&2
        exit 1
        ;;
    esac
  done
fi

if [ -n "$copy_to" ]; then
  cp "$work/shot.png" "$copy_to"
fi
echo "report page checked in the browser"
