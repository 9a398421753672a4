#!/usr/bin/env bash
# `talmiro serve` on the school's database, as a teacher or a technician runs it: the data
# folder (given or by the XDG rules), teachers added and removed on the terminal, the class
# code kept in the database across starts, another teacher's code opening nothing of the
# folder's class, one student's results erased, and an online backup and a restore with their
# refusals, and one server for every class with a class made on its teacher's pages.
# Usage: school_command_check.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
export XDG_DATA_HOME="$work/xdg"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"; [ -f "$work/out" ] && sed "s/^/  said: /" "$work/out"' ERR
fail() { echo "FAIL: $*"; [ -f "$work/out" ] && sed 's/^/  said: /' "$work/out"; exit 1; }

mkdir -p "$work/web" "$work/scores"
for f in index.html page.js talmiro.js talmiro.wasm; do printf '%s\n' "$f" >"$work/web/$f"; done
source "$(dirname "$0")/serve_check_tools.sh"
make_score_file ANNA OPE 12 >"$work/anna.kvl"
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=
}
one_line_refusal() { # WHAT EXPECTED-TEXT OPTIONS...
  local what=$1 text=$2; shift 2
  local status=0
  "$program" serve "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$what: status $status"
  [ "$(wc -l <"$work/out")" = 1 ] || fail "$what: not one line"
  grep -q -- "$text" "$work/out" || fail "$what: $(cat "$work/out")"
}
sign_in() { # CODE -> the cookie
  curl -s -D "$work/headers" -o /dev/null --data-urlencode "code=$1" "$base/report/sign-in"
  grep -io 'talmiro_teacher=[0-9a-z]*' "$work/headers" | head -1
}

# The data folder: XDG_DATA_HOME's, else the home's; owner-only.
"$program" serve --add-teacher="Ms Rossi" --administrator >"$work/out"
grep -q "^Teacher Ms Rossi (administrator) added. Their code, shown only now: [a-z0-9]\{10\}$" \
  "$work/out" || fail "no code for the new teacher"
rossi=$(awk '{print $NF}' "$work/out")
[ "$(stat -c %a "$work/xdg/talmiro")" = 700 ] || fail "the data folder is open to others"
[ "$(stat -c %a "$work/xdg/talmiro/talmiro.db")" = 600 ] || fail "the database is open to others"
! grep -q "$rossi" "$work/xdg/talmiro/talmiro.db"* || fail "the teacher's code is kept as it is"
env -u XDG_DATA_HOME HOME="$work/home" "$program" serve --add-teacher=Nobody >/dev/null
[ -f "$work/home/.local/share/talmiro/talmiro.db" ] || fail "no database in ~/.local/share/talmiro"
one_line_refusal "the same teacher twice" "there is a teacher named Ms Rossi already" \
  --add-teacher="Ms Rossi"
one_line_refusal "--administrator alone" "goes with --add-teacher" --administrator
one_line_refusal "a data folder that is a file" "is not a folder" \
  --data="$work/anna.kvl" --add-teacher=X

# The folder's class keeps its code in the database: the code file's loss changes nothing.
start_server
first_class=$class
curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
  --data-binary @"$work/anna.kvl" "$base/api/scores?class=$class" >"$work/status"
[ "$(cat "$work/status")" = 201 ] || fail "an upload: $(cat "$work/status")"
# Ms Rossi is a teacher of the school, but the folder's class is not hers.
cookie=$(sign_in "$rossi")
[ -n "$cookie" ] || fail "Ms Rossi could not sign in"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: $cookie" "$base/report/")" = 403 ] \
  || fail "another teacher's cookie opened the report"
own=$(sign_in "$teacher")
# Through a file: grep -q ending the pipe early would fail curl under pipefail.
curl -s -H "Cookie: $own" "$base/report/" >"$work/report.html"
grep -q ANNA "$work/report.html" || fail "the report lacks ANNA"
# A backup while the server runs: whole, and holding the upload.
"$program" serve --backup="$work/backup.db" >"$work/out" || fail "the backup failed"
python3 - "$work/backup.db" <<'PY' || fail "the backup is not whole"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
assert db.execute("SELECT count(*) FROM results").fetchone()[0] == 1
PY
one_line_refusal "a restore while a server runs" "a server is using the data folder" \
  --restore="$work/backup.db"
stop_server
rm "$work/scores/.talmiro/class.code"
start_server
[ "$class" = "$first_class" ] || fail "the class code changed at a new start: $class"
stop_server

# One server for every class, on a school database of its own: its first teacher makes her
# class on the pages, and a restart keeps it.
one_line_refusal "--classes with --scores" "is for a server of one class" \
  --classes="$work/classes" --scores="$work/scores"
mkdir -p "$work/classes"
"$program" serve --data="$work/school" --add-teacher="Ms Mura" >"$work/out"
mura=$(awk '{print $NF}' "$work/out")
start_school() {
  port=$(free_port)
  # Emptied before the start: the redirection is the started process's, and an earlier
  # server's lines must not be read as this one's.
  : >"$work/out"
  "$program" serve --port="$port" --bind=127.0.0.1 --web-root="$work/web" \
    --data="$work/school" --classes="$work/classes" >"$work/out" 2>&1 &
  server_pid=$!
  for _ in $(seq 400); do
    grep -q 'Ctrl+C' "$work/out" 2>/dev/null && break
    sleep 0.05
  done
  grep -q "new classes' score folders go under $work/classes" "$work/out" \
    || fail "the school server did not start"
  base="http://127.0.0.1:$port"
}
one_line_refusal "a folder of classes that is not there" "is not there: make it" \
  --data="$work/school" --classes="$work/no-classes" --web-root="$work/web"
start_school
one_line_refusal "a second server of the same classes" "is already served by another" \
  --data="$work/school" --classes="$work/classes" --web-root="$work/web" --port="$(free_port)"
cookie=$(sign_in "$mura")
curl -s -D "$work/headers" -o /dev/null -H "Cookie: $cookie" \
  --data "name=7B&section=OPE&list=&folder=7B" "$base/report/classes"
page=$(grep -io '^location: /report/class/[0-9]*/class' "$work/headers" | awk '{print $2}')
[ -n "$page" ] || fail "no class made: $(head -1 "$work/headers")"
curl -s -H "Cookie: $cookie" "$base$page" >"$work/class.html"
school_class=$(grep -o '?class=[A-Za-z0-9_-]*' "$work/class.html" | head -1 | cut -d= -f2)
[ -n "$school_class" ] || fail "the class page shows no students' address"
upload_status() {
  curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/anna.kvl" "$base/api/scores?class=$1"
}
[ "$(upload_status "$school_class")" = 201 ] || fail "an upload to the new class"
[ -f "$work/classes/7B/!EANNA.KVL" ] || fail "the upload is not in the class's folder"
stop_server
start_school
[ "$(upload_status "$school_class")" = 201 ] || fail "the class's code after a restart"
[ "$(upload_status "WRONG$school_class")" = 403 ] || fail "a wrong code was taken"
stop_server

# One student's results erased: the database's rows and the folder's files.
one_line_refusal "an erasure with no one to ask" "give --yes" \
  --scores="$work/scores" --erase-student="ANNA OPE" </dev/null
[ -f "$work/scores/!EANNA.KVL" ] || fail "a refused erasure took the file"
"$program" serve --scores="$work/scores" --erase-student="ANNA OPE" --yes >"$work/out" \
  || fail "the erasure failed"
grep -q "^Erased 1 results of ANNA OPE from the database and 2 files from " "$work/out" \
  || fail "the erasure's line: $(cat "$work/out")"
[ ! -e "$work/scores/!EANNA.KVL" ] || fail "ANNA's score file is still there"
python3 - "$work/xdg/talmiro/talmiro.db" <<'PY' || fail "ANNA's result is still in the database"
import sqlite3, sys
assert sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM results").fetchone()[0] == 0
PY
one_line_refusal "an erasure of nobody" "nothing of ANNA OPE" \
  --scores="$work/scores" --erase-student="ANNA OPE" --yes

# Teachers removed on the terminal.
"$program" serve --remove-teacher="Ms Rossi" >"$work/out" || fail "the removal failed"
one_line_refusal "a teacher who is not there" "there is no teacher named Ms Rossi" \
  --remove-teacher="Ms Rossi"

# A restore: the backup in the database's place, the one replaced kept beside it.
printf 'notes\n' >"$work/notes.db"
one_line_refusal "a file that is no database" "is not a talmiro database" --restore="$work/notes.db"
python3 -c 'import sqlite3,sys; sqlite3.connect(sys.argv[1]).execute("CREATE TABLE t (x)")' \
  "$work/other.db"
one_line_refusal "another program's database" "is not a talmiro database" --restore="$work/other.db"
cp "$work/backup.db" "$work/newer.db"
python3 -c 'import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.execute("UPDATE schema_version SET version = 99"); d.commit()' \
  "$work/newer.db"
one_line_refusal "a newer database" "newer than this program's" --restore="$work/newer.db"
"$program" serve --restore="$work/backup.db" >"$work/out" || fail "the restore failed"
grep -q "the one before is kept as" "$work/out" || fail "the replaced database is not kept"
"$program" serve --remove-teacher="Ms Rossi" >/dev/null || fail "Ms Rossi is not back with the backup"
# The database a newer program made is refused at start, in one line, and left as it is.
cp "$work/newer.db" "$work/xdg/talmiro/talmiro.db"
rm -f "$work/xdg/talmiro/talmiro.db-wal" "$work/xdg/talmiro/talmiro.db-shm"
one_line_refusal "a server on a newer database" "newer than this program's" \
  --port="$(free_port)" --bind=127.0.0.1 --web-root="$work/web" --scores="$work/scores"
echo "school server command: all checks passed"
