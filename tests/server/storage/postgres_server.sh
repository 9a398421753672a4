#!/usr/bin/env bash
# A private PostgreSQL server in a folder of its own, for tests and benchmarks.
#
#   postgres_server.sh start FOLDER [durable]  initdb and start; prints the server's URL base
#                                               (postgresql://talmiro@127.0.0.1:PORT)
#   postgres_server.sh restart FOLDER           pg_ctl restart (connections in use are cut)
#   postgres_server.sh stop FOLDER              stop it and remove FOLDER
#
# With TALMIRO_PG_WATCH_PID set, start also leaves a watcher behind that stops the server and
# removes FOLDER once that process is gone (a test that crashed leaves no server running), and
# the file TALMIRO_PG_WATCH_FILE names, when set.
#   postgres_server.sh create FOLDER NAME [SQL] a database NAME owned by talmiro (SQL: more
#                                               of CREATE DATABASE's options)
#
# FOLDER is made (mode 0700) when missing. The server listens on 127.0.0.1 at a free port and
# on a socket in FOLDER only. Its administrator (postgres) connects over that socket without a
# password; the programs under test connect as the role talmiro, which is no superuser, over
# TCP with a password found in FOLDER/pgpass (the standard ~/.pgpass format; point PGPASSFILE
# at it). Without "durable" the server does not sync (a test's data is thrown away anyway).
# When run as root, the server runs as the unprivileged user nobody, as PostgreSQL requires.
#
# Exit status 77 when PostgreSQL's server programs are not installed (1 when CI=true).
set -euo pipefail

command=${1:?usage: postgres_server.sh start|restart|stop|create FOLDER ...}
folder=${2:?usage: postgres_server.sh $command FOLDER ...}

find_bindir() {
  local dir
  if command -v pg_config >/dev/null; then
    dir=$(pg_config --bindir 2>/dev/null || true)
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return
    fi
  fi
  for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return
    fi
  done
}

bindir=$(find_bindir)
if [ -z "$bindir" ]; then
  echo "PostgreSQL's server programs (initdb, pg_ctl) are not installed (bash scripts/setup.sh test installs postgresql)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(runuser -u nobody --)
fi

data=$folder/data
log=$folder/server.log

admin() {
  "${as_owner[@]}" "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$folder" -p "$(cat "$folder/port")" \
    -U postgres -d postgres "$@"
}

case $command in
start)
  durable=${3:-}
  mkdir -p "$folder"
  chmod 700 "$folder"
  if [ ${#as_owner[@]} -gt 0 ]; then
    chown nobody "$folder"
    if ! "${as_owner[@]}" test -w "$folder"; then
      echo "the user nobody, who runs PostgreSQL for root, cannot reach $folder: set TMPDIR to a folder every user may enter (such as /tmp)" >&2
      exit 1
    fi
  fi
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' 'xy')
  # initdb takes the administrator's password from a file; nobody sees it on a command line.
  printf '%s\n' "$password" >"$folder/password"
  chmod 600 "$folder/password"
  [ ${#as_owner[@]} -gt 0 ] && chown nobody "$folder/password"
  nosync=(-N)
  [ -n "$durable" ] && nosync=()
  "${as_owner[@]}" "$bindir/initdb" -D "$data" -U postgres --auth-local=trust \
    --auth-host=scram-sha-256 --pwfile="$folder/password" -E UTF8 --locale=C "${nosync[@]}" \
    >"$folder/initdb.log" 2>&1 || {
    cat "$folder/initdb.log" >&2
    exit 1
  }
  rm -f "$folder/password"
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$folder'"
    echo "max_connections = 200"
    if [ -z "$durable" ]; then
      echo "fsync = off"
      echo "synchronous_commit = off"
      echo "full_page_writes = off"
    fi
  } >>"$data/postgresql.conf"
  # A free port: the first that the server binds of a few tried at random.
  started=0
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    echo "port = $port" >>"$data/postgresql.conf"
    if "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 -s start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ $started = 0 ]; then
    echo "PostgreSQL did not start in $folder:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  echo "$port" >"$folder/port"
  role_password=$(head -c 18 /dev/urandom | base64 | tr '+/' 'xy')
  admin -c "CREATE ROLE talmiro LOGIN PASSWORD '$role_password'"
  printf '127.0.0.1:%s:*:talmiro:%s\n' "$port" "$role_password" >"$folder/pgpass"
  chmod 600 "$folder/pgpass"
  if [ -n "${TALMIRO_PG_WATCH_PID:-}" ]; then
    setsid bash "$0" watch "$folder" "$TALMIRO_PG_WATCH_PID" "${TALMIRO_PG_WATCH_FILE:-}" \
      </dev/null >/dev/null 2>&1 &
  fi
  echo "postgresql://talmiro@127.0.0.1:$port"
  ;;
watch)
  pid=${3:?usage: postgres_server.sh watch FOLDER PID}
  while kill -0 "$pid" 2>/dev/null && [ -d "$folder" ]; do
    sleep 0.5
  done
  if [ -n "${4:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
    rm -f "$4"
  fi
  if [ -d "$folder" ]; then
    exec bash "$0" stop "$folder"
  fi
  ;;
restart)
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 -s -m fast restart >/dev/null
  ;;
create)
  name=${3:?usage: postgres_server.sh create FOLDER NAME [SQL]}
  admin -c "CREATE DATABASE \"$name\" OWNER talmiro ${4:-}"
  ;;
stop)
  if [ -f "$data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -w -t 60 -s -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  ;;
*)
  echo "usage: postgres_server.sh start|restart|stop|create FOLDER ..." >&2
  exit 2
  ;;
esac
