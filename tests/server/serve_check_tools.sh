# What the shell checks of `talmiro serve` share, sourced by them. They set `program` (the
# program), `work` (their temporary folder, with web/ and scores/ in it) and `fail` before.

# A score file as the program writes it: 102 lines ending CR LF.
make_score_file() { # LOGIN SECTION SCORE
  local name="!${2: -1}${1:0:5}.KVL"
  printf '%-14s%-14s%-14s%-14sOVERALL SCORES FOR %s:  %s\r\n' "$name" "$(date +%m-%d-%Y)" 10:05:07 "$1$2" "$1" "$3"
  printf '%28s\r\n' ''
  for i in $(seq 1 100); do
    if [ "$i" -le 48 ]; then printf ' %d.\r\n' "$i"; else printf '\r\n'; fi
  done
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts a server on a free loopback port; sets server_pid, port, base, class and teacher.
start_server() { # extra options...
  port=$(free_port)
  # Emptied here, not by the redirection below: that one is done by the started process, and
  # until it is the wait below could read an earlier server's lines.
  : >"$work/out"
  "$program" serve --port="$port" --bind=127.0.0.1 --web-root="$work/web" --scores="$work/scores" "$@" \
    >"$work/out" 2>&1 &
  server_pid=$!
  # Bounded, and long enough for a machine busy with other builds.
  for _ in $(seq 400); do
    grep -q 'Ctrl+C' "$work/out" 2>/dev/null && break
    sleep 0.05
  done
  # A start that printed nothing gets the failure line below, not a silent end of the script.
  class=$(grep -o 'class=[A-Za-z0-9_-]*' "$work/out" | head -1 | cut -d= -f2 || true)
  teacher=$(grep -o "teacher's code: [a-z0-9]*" "$work/out" | awk '{print $3}' || true)
  [ -n "$class" ] && [ -n "$teacher" ] || fail "no class code or teacher's code at start"
  base="http://127.0.0.1:$port"
}
