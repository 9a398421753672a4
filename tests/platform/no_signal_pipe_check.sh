#!/usr/bin/env bash
# Without its signal handlers a lesson could end unsaved on SIGTERM, so the program refuses to
# run when it cannot set them up: with no file descriptor left for the signal pipe it says so
# and ends with status 2. Usage: no_signal_pipe_check.sh PROGRAM
set -u
program=$1
# Standard input, output and error take 0..2 (whatever else the caller left open is closed); the
# loader needs 3 for a moment; the pipe would need two.
run_starved() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-"
  done
  ulimit -n 4
  exec "$program" --display=terminal
}
err=$( (run_starved) 2>&1 >/dev/null)
status=$?
if [ $status != 2 ]; then
  echo "expected status 2, got $status (stderr: $err)"
  exit 1
fi
case "$err" in
  "talmiro: cannot make a pipe for signals: "*) ;;
  *) echo "unexpected message: $err"; exit 1 ;;
esac
echo "refused with: $err"
