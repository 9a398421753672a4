#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (unit tests, the window under
# Xvfb, the terminal under tmux, the installed files), then builds the Debian package twice
# from the last commit and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh
ctest --preset default
bash tests/packaging/package_check.sh
