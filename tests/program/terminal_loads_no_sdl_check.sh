#!/usr/bin/env bash
# The program itself (what a terminal run loads) needs neither SDL nor the class server's HTTP
# and TLS libraries nor the zip library: those come only with the modules that are loaded for a
# window, a server or a package.
# Usage: terminal_loads_no_sdl_check.sh PROGRAM
set -euo pipefail
program=$1
libraries=$(ldd "$program")
echo "$libraries"
if grep -Ei 'libSDL|libX11|libssl|libcrypto|httplib|libzip' <<<"$libraries"; then
  echo "FAIL: $program loads a library that only the window or the server needs" >&2
  exit 1
fi
