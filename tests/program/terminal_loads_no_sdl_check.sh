#!/usr/bin/env bash
# The program itself (what a terminal run loads) needs neither SDL nor the class server's HTTP
# and TLS libraries nor the zip library: those come only with the modules that are loaded for a
# window, a server or a package. PostgreSQL's client library comes with the server's module
# alone, not with the package's.
# Usage: terminal_loads_no_sdl_check.sh PROGRAM [SERVE_MODULE PACKAGE_MODULE]
set -euo pipefail
program=$1
libraries=$(ldd "$program")
echo "$libraries"
if grep -Ei 'libSDL|libX11|libssl|libcrypto|httplib|libmicrohttpd|libzip|libpq\.' <<<"$libraries"; then
  echo "FAIL: $program loads a library that only the window or the server needs" >&2
  exit 1
fi
if [ $# -ge 3 ]; then
  # Read whole before it is searched: with pipefail, a grep -q that stops at the first match
  # can end ldd with a broken pipe and turn a found library into a failure.
  serve_libraries=$(ldd "$2")
  if ! grep -q 'libpq\.' <<<"$serve_libraries"; then
    echo "FAIL: the server's module $2 does not load libpq" >&2
    exit 1
  fi
  package_libraries=$(ldd "$3")
  if grep 'libpq\.' <<<"$package_libraries"; then
    echo "FAIL: the package module $3 loads libpq, which only the server needs" >&2
    exit 1
  fi
fi
