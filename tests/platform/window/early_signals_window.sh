#!/usr/bin/env bash
# The early-signal trials of the window, on a private X server.
# Usage: early_signals_window.sh TRIALS-PROGRAM PROGRAM COUNT
set -euo pipefail
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"
start_private_xvfb "$work" || { echo "Xvfb did not start"; exit 1; }
cd "$work"
"$1" "$2" window "$3"
