#!/usr/bin/env bash
# `talmiro serve` as a teacher starts it, driven with curl: the start-up lines, an upload stored
# byte for byte, refusals, the teacher's sign-in, HTTPS, the class code kept across starts, one
# server per score folder, the start-up failures, and a stop by SIGTERM or SIGINT, once or twice.
# Usage: serve_command_check.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
# The school database of these servers, not the user's.
export XDG_DATA_HOME="$work/data"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# A command that fails outside the checks below names itself instead of ending the script silently.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"; [ -f "$work/out" ] && sed "s/^/  server: /" "$work/out"' ERR
fail() { echo "FAIL: $*"; [ -f "$work/out" ] && sed 's/^/  server: /' "$work/out"; exit 1; }

mkdir -p "$work/web" "$work/scores"
# The built lesson's files, and beside them what a teacher may have left in the folder.
printf '<!DOCTYPE html><title>lesson</title>\n' >"$work/web/index.html"
for f in page.js talmiro.js talmiro.wasm; do printf '%s\n' "$f" >"$work/web/$f"; done
printf 'k33p-th1s-s3cret\n' >"$work/web/teacher.code"
printf 'notes\n' >"$work/web/notes.txt"

source "$(dirname "$0")/serve_check_tools.sh"
make_score_file anna OPE 12 >"$work/anna.kvl"

stop_server() { # [SIGNAL, TERM unless given]
  local signal=${1:-TERM}
  kill -"$signal" "$server_pid"
  # A signal the server does not take would leave it running (SIGINT is even ignored by a
  # program a script starts in the background): bounded, so that this fails instead of hanging.
  for _ in $(seq 200); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$server_pid" 2>/dev/null && fail "SIG$signal did not stop the server within 20 s"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=
  [ "$status" -eq 0 ] || fail "stopped by SIG$signal with status $status"
  grep -q 'stopping: the requests in flight are finished first' "$work/out" \
    || fail "SIG$signal did not stop the server the graceful way"
  grep -q 'stopped$' "$work/out" || fail "no line for the stop by SIG$signal"
}

# status CURL-ARGS...: the HTTP status of a request
# (000 when no answer came: the check that follows then says which request it was.)
status() { curl -s -o "$work/body" -w '%{http_code}' "$@" || true; }

start_server
grep -q "Students open:  http://127.0.0.1:$port/?class=$class" "$work/out" || fail "no students' address"
grep -q "Plain HTTP" "$work/out" || fail "no warning about plain HTTP"
grep -q "Only this machine can open that address: 127.0.0.1 is a loopback address" "$work/out" \
  || fail "no word that a loopback address reaches this machine only"
base="http://127.0.0.1:$port"

[ "$(status "$base/?class=$class")" = 200 ] || fail "the lesson page"
[ "$(status "$base/talmiro.wasm")" = 200 ] || fail "the lesson's program"
# Only the lesson's own files are served, not whatever else lies in its folder.
for other in teacher.code notes.txt ../web/teacher.code; do
  [ "$(status --path-as-is "$base/$other")" = 404 ] || fail "GET /$other was not 404"
done
s=$(status -H 'Content-Type: application/octet-stream' --data-binary @"$work/anna.kvl" "$base/api/scores?class=$class")
[ "$s" = 201 ] || fail "upload: $s $(cat "$work/body")"
cmp "$work/anna.kvl" "$work/scores/!EANNA.KVL" || fail "the stored file differs from the upload"
[ "$(status -X POST "$base/api/started?class=$class")" = 204 ] || fail "lesson start"

# Each refusal: status, one line of reason, nothing written.
refuse() { # WANTED-STATUS CURL-ARGS...
  local wanted=$1; shift
  local got; got=$(status "$@")
  [ "$got" = "$wanted" ] || fail "wanted $wanted, got $got for $* ($(cat "$work/body"))"
  [ "$(wc -l <"$work/body")" = 1 ] || fail "not a one-line reason for $*"
  [ "$(ls -A "$work/scores" | grep -vx .talmiro)" = '!EANNA.KVL' ] || fail "something was written for $*"
}
octet=(-H 'Content-Type: application/octet-stream')
refuse 403 "${octet[@]}" --data-binary @"$work/anna.kvl" "$base/api/scores"
refuse 403 "${octet[@]}" --data-binary @"$work/anna.kvl" "$base/api/scores?class=wrong"
refuse 400 "${octet[@]}" --data-binary @"$work/anna.kvl" "$base/api/scores?class=$class&file=../x.KVL"
refuse 400 "${octet[@]}" --data-binary 'not a score file' "$base/api/scores?class=$class"
head -c 20000 "$work/anna.kvl" >/dev/null
refuse 413 "${octet[@]}" --data-binary @<(head -c 17000 /dev/zero) "$base/api/scores?class=$class"
refuse 411 "${octet[@]}" -H 'Transfer-Encoding: chunked' --data-binary @"$work/anna.kvl" "$base/api/scores?class=$class"
refuse 415 -F "file=@$work/anna.kvl" "$base/api/scores?class=$class"
refuse 403 "$base/report/class-students.csv"
grep -q 'refused POST /api/scores from 127.0.0.1: 403 wrong class code' "$work/out" || fail "no log line for a refusal"

# The teacher: a wrong code, then (after the wait) the right one and the report.
[ "$(status --data-urlencode "code=wrong" "$base/report/sign-in")" = 403 ] || fail "a wrong teacher's code"
grep -qF "not the teacher&#39;s code" "$work/body" || fail "no reason for a wrong teacher's code"
sleep 1.1
s=$(curl -s -D "$work/headers" -o /dev/null -w '%{http_code}' --data-urlencode "code=$teacher" "$base/report/sign-in")
[ "$s" = 303 ] || fail "sign-in: $s"
grep -qi '^Set-Cookie: talmiro_teacher=[0-9a-z]*; Path=/report; Max-Age=43200; HttpOnly; SameSite=Strict' "$work/headers" \
  || fail "session cookie: $(grep -i set-cookie "$work/headers")"
cookie=$(grep -i '^Set-Cookie' "$work/headers" | sed -E 's/^[^:]*: ([^;]*);.*/\1/')
[ "$(status -H "Cookie: $cookie" "$base/report/")" = 200 ] || fail "the report"
grep -q '>anna<' "$work/body" || fail "the report does not show the upload"
stop_server

# A kept teacher's code: made and kept (owner only) the first time, read back the next.
start_server --teacher-code-file="$work/code"
first=$teacher
[ "$(cat "$work/code")" = "$first" ] || fail "the teacher's code was not kept in the file"
[ "$(stat -c %a "$work/code")" = 600 ] || fail "the teacher's code file is readable by others"
stop_server
start_server --teacher-code-file="$work/code"
[ "$teacher" = "$first" ] || fail "a kept teacher's code changed: $first, then $teacher"
# Ctrl+C in the teacher's terminal.
stop_server INT
printf 'short\n' >"$work/short-code"

# The class code lasts across starts: a page loaded before a restart still uploads. It is kept
# in the score folder's own hidden folder unless told otherwise, for the owner only.
start_server
kept=$class
[ "$(stat -c %a "$work/scores/.talmiro")" = 700 ] || fail "the server's own folder is open to others"
[ "$(stat -c %a "$work/scores/.talmiro/class.code")" = 600 ] || fail "the class code file is open to others"
[ "$(cat "$work/scores/.talmiro/class.code")" = "$kept" ] || fail "the printed class code is not the kept one"
stop_server
start_server --capitals
[ "$class" = "$kept" ] || fail "the class code changed at a restart: $kept, then $class"
grep -q "Students open:  http://127.0.0.1:$port/?class=$class&capitals\$" "$work/out" \
  || fail "the students' address does not ask for capitals: $(grep Students "$work/out")"
[ "$(status -X POST "http://127.0.0.1:$port/api/started?class=$kept")" = 204 ] \
  || fail "a page from before the restart was refused"
stop_server
# The speech key is off in a class unless the teacher turns it on, which the address carries.
start_server --capitals --speech
grep -q "Students open:  http://127.0.0.1:$port/?class=$class&capitals&speech=on\$" "$work/out" \
  || fail "the students' address does not turn speech on: $(grep Students "$work/out")"
stop_server
start_server --new-class-code
[ "$class" != "$kept" ] || fail "--new-class-code kept the old code"
grep -q 'A new class code: links given out before no longer work' "$work/out" || fail "no word of the new code"
base="http://127.0.0.1:$port"
refuse 403 -X POST "$base/api/started?class=$kept"
refuse 403 "${octet[@]}" --data-binary @"$work/anna.kvl" "$base/api/scores?class=$kept"
[ "$(status -X POST "$base/api/started?class=$class")" = 204 ] || fail "the new code was refused"
stop_server
start_server
[ "$(cat "$work/scores/.talmiro/class.code")" = "$class" ] || fail "the new code was not the one kept"
stop_server
# A class code file of the teacher's own: made owner-only when missing, read when present.
start_server --class-code-file="$work/room12.code"
[ "$(stat -c %a "$work/room12.code")" = 600 ] || fail "--class-code-file was made open to others"
[ "$(cat "$work/room12.code")" = "$class" ] || fail "--class-code-file does not hold the code"
stop_server
printf 'Room-12_second-period\n' >"$work/room12.code"
start_server --class-code-file="$work/room12.code"
[ "$class" = Room-12_second-period ] || fail "a class code the teacher wrote was not taken: $class"
stop_server

# One server per score folder, however its name is written: the second is refused while the
# first serves, and starts once the first has stopped.
start_server
first_pid=$server_pid
second_status=0
"$program" serve --port="$(free_port)" --bind=127.0.0.1 --web-root="$work/web" \
  --scores="$work/scores/./" >"$work/second" 2>&1 || second_status=$?
[ "$second_status" = 2 ] || fail "a second server on the folder: status $second_status ($(cat "$work/second"))"
[ "$(wc -l <"$work/second")" = 1 ] || fail "a second server: not one line: $(cat "$work/second")"
grep -q "is already served by another talmiro serve (process $first_pid)" "$work/second" \
  || fail "a second server: $(cat "$work/second")"
kill -0 "$first_pid" || fail "the first server ended when a second one was refused"
stop_server
start_server

# A second signal during the stop ends the server at once; a stop held up by a connection that
# sends a byte now and then would otherwise wait for it.
exec 3<>"/dev/tcp/127.0.0.1/$port"
( for _ in $(seq 60); do printf 'X' >&3 || exit 0; sleep 0.5; done ) 2>/dev/null &
trickle=$!
printf 'GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ' >&3
sleep 0.3
kill -TERM "$server_pid"
sleep 0.5
if kill -0 "$server_pid" 2>/dev/null; then
  kill -INT "$server_pid"
  for _ in $(seq 30); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$server_pid" 2>/dev/null && fail "a second signal did not stop the server at once"
  second_status=0
  wait "$server_pid" || second_status=$?
  [ "$second_status" = 130 ] || fail "stopped at once by SIGINT with status $second_status, not 130"
  grep -q 'stopped at once' "$work/out" || fail "no line for the stop at once"
else
  echo "note: the stop finished before a second signal: the stop at once was not exercised"
  wait "$server_pid" || true
fi
server_pid=
kill "$trickle" 2>/dev/null || true
exec 3>&-

# HTTPS: the same upload, and the cookie only for HTTPS.
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
rm "$work/scores/!EANNA.KVL"
start_server --tls-cert="$work/cert.pem" --tls-key="$work/key.pem"
grep -q "Students open:  https://127.0.0.1:$port/?class=$class" "$work/out" || fail "no https address"
! grep -q "Plain HTTP" "$work/out" || fail "plain HTTP warning under TLS"
s=$(status -k "${octet[@]}" --data-binary @"$work/anna.kvl" "https://127.0.0.1:$port/api/scores?class=$class")
[ "$s" = 201 ] || fail "upload over HTTPS: $s"
cmp "$work/anna.kvl" "$work/scores/!EANNA.KVL" || fail "the file stored over HTTPS differs"
curl -s -k --retry 3 --retry-connrefused -D "$work/headers" -o /dev/null --data-urlencode "code=$teacher" \
  "https://127.0.0.1:$port/report/sign-in" || true
grep -qi '^Set-Cookie:.*; Secure' "$work/headers" || fail "no Secure cookie over HTTPS"
stop_server

# Start-up failures: one line, status 2.
fails_to_start() { # WHAT EXPECTED-TEXT OPTIONS...
  local what=$1 text=$2; shift 2
  local status=0
  "$program" serve --bind=127.0.0.1 --web-root="$work/web" "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$what: status $status"
  [ "$(wc -l <"$work/out")" = 1 ] || fail "$what: not one line"
  grep -q -- "$text" "$work/out" || fail "$what: $(cat "$work/out")"
}
python3 -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1",0)); s.listen(); print(s.getsockname()[1], flush=True); time.sleep(30)' >"$work/taken" &
holder=$!
for _ in $(seq 50); do [ -s "$work/taken" ] && break; sleep 0.05; done
fails_to_start "a port in use" "already in use" --port="$(cat "$work/taken")" --scores="$work/scores"
kept=$(cat "$work/scores/.talmiro/class.code")
fails_to_start "a new class code on a port in use" "already in use" --port="$(cat "$work/taken")" \
  --scores="$work/scores" --new-class-code
[ "$(cat "$work/scores/.talmiro/class.code")" = "$kept" ] || fail "a refused start renewed the class code"
kill "$holder"
fails_to_start "a missing folder" "$work/none" --port="$(free_port)" --scores="$work/none"
touch "$work/afile"
mkdir "$work/web/scores-here" "$work/source" && cp "$work/web/index.html" "$work/web/page.js" "$work/source/"
fails_to_start "a file for a folder" "$work/afile" --port="$(free_port)" --scores="$work/afile"
fails_to_start "a bad port" "--port" --port=99999
fails_to_start "the web folder as score folder" "cannot be the web folder" --port="$(free_port)" --scores="$work/web"
fails_to_start "a short kept code" "at least 8 characters" --port="$(free_port)" --scores="$work/scores" --teacher-code-file="$work/short-code"
fails_to_start "a folder without the built lesson" "holds no built browser lesson (talmiro.js, talmiro.wasm missing)" \
  --port="$(free_port)" --scores="$work/scores" --web-root="$work/source"
for secret in teacher-code-file class-code-file tls-cert tls-key; do
  others=(--tls-cert="$work/cert.pem" --tls-key="$work/key.pem")
  fails_to_start "--$secret in the web folder" "$work/web/kept.secret lies in the web folder" \
    --port="$(free_port)" --scores="$work/scores" "${others[@]}" --"$secret"="$work/web/kept.secret"
  [ ! -e "$work/web/kept.secret" ] || fail "--$secret: a secret was made in the web folder"
done
fails_to_start "a score folder inside the web folder" "class.code lies in the web folder" \
  --port="$(free_port)" --scores="$work/web/scores-here" --web-root="$work/web"
chmod 644 "$work/room12.code"
fails_to_start "a class code file others may read" "may be read or changed by others (mode 0644)" \
  --port="$(free_port)" --scores="$work/scores" --class-code-file="$work/room12.code"
fails_to_start "a class code file that is a folder" "not a plain file" \
  --port="$(free_port)" --scores="$work/scores" --class-code-file="$work/source"
printf 'a b\n' >"$work/bad.code" && chmod 600 "$work/bad.code"
fails_to_start "a malformed class code file" "must hold one line" \
  --port="$(free_port)" --scores="$work/scores" --class-code-file="$work/bad.code"
fails_to_start "a certificate that is none" "cannot serve HTTPS" --port="$(free_port)" --scores="$work/scores" --tls-cert="$work/anna.kvl" --tls-key="$work/anna.kvl"
fails_to_start "half of TLS" "both --tls-cert and --tls-key" --tls-cert="$work/cert.pem"
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/locked" && chmod 555 "$work/locked"
  fails_to_start "a read-only folder" "$work/locked" --port="$(free_port)" --scores="$work/locked"
fi
# A teacher's word list: a list that cannot be taught stops the start with the check's lines;
# a good one is served to the class with its code, and kept with the results by its digest.
printf 'word,root,affix,affix kind,word class,second class,hint\nREDO,DO,RE,prefix,verb,,#\nBAD,B,A,sideways,verb,,#\nODD,O,D,suffix,thing,,#\n' >"$work/bad-list.csv"
status=0
"$program" serve --bind=127.0.0.1 --port="$(free_port)" --web-root="$work/web" --scores="$work/scores" \
  --words="$work/bad-list.csv" >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a bad word list: status $status"
grep -q "^$work/bad-list.csv:3: " "$work/out" || fail "a bad word list: no line for its line 3"
grep -q "^$work/bad-list.csv:4: " "$work/out" || fail "a bad word list: no line for its line 4"
grep -q "Students open" "$work/out" && fail "a bad word list: the server started"
"$program" words export >"$work/list.csv"
start_server --words="$work/list.csv"
base="http://127.0.0.1:$port"
[ "$(status "$base/api/words?class=$class")" = 200 ] || fail "the served word list"
cmp -s "$work/body" "$work/list.csv" || fail "the served word list is not the file's bytes"
[ "$(status "$base/api/words")" = 403 ] || fail "the word list without the class code"
hex=$(sha256sum "$work/list.csv" | cut -d' ' -f1)
cmp -s "$work/scores/.talmiro/lists/$hex.csv" "$work/list.csv" || fail "no copy of the served list"
[ "$(status --data-binary @"$work/anna.kvl" -H 'Content-Type: application/octet-stream' \
  "$base/api/scores?class=$class&list=sha256:$hex")" = 201 ] || fail "an upload of the served list"
score_hex=$(sha256sum "$work/anna.kvl" | cut -d' ' -f1)
grep -q "^list digest: sha256:$hex" "$work/scores/.talmiro/saves/$score_hex.rec" \
  || fail "the upload's record does not name its list"
stop_server
# The list a teacher chose on the server's pages is taught again at the next plain start.
# (Through a file: a pipe into head would end the export early, with a failing status.)
"$program" words export >"$work/all-words.csv"
head -4 "$work/all-words.csv" >"$work/scores/.talmiro/class-words.csv"
start_server
base="http://127.0.0.1:$port"
[ "$(status "$base/api/words?class=$class")" = 200 ] || fail "the kept class list at a new start"
cmp -s "$work/body" "$work/scores/.talmiro/class-words.csv" || fail "not the kept class list"
stop_server
echo "serve command: all checks passed"
