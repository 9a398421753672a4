#!/usr/bin/env bash
# The early-signal trials of the window, on a private X server.
# Usage: early_signals_window.sh TRIALS-PROGRAM PROGRAM COUNT
set -euo pipefail
# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"
begin_window_test
start_private_xvfb "$work" || { echo "Xvfb did not start"; exit 1; }
cd "$work"
"$1" "$2" window "$3"
