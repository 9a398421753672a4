#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (unit tests, the window under
# Xvfb, the terminal under tmux).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --preset default
