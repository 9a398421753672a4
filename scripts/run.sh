#!/usr/bin/env bash
# Installs what building and running talmiro needs when it is missing, builds the program if it
# is not built or out of date, and starts it in the folder this script was called from, where
# the score files go. Options are passed to the program: bash scripts/run.sh --windowed
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
"$source_dir/scripts/setup.sh" run
(
  cd "$source_dir"
  # Only what goes wrong is shown; a configured build folder configures itself again when
  # the build files change.
  if [ ! -f build-release/CMakeCache.txt ]; then
    cmake --preset release >/dev/null
  fi
  cmake --build --preset release >/dev/null
) || exit 1
exec "$source_dir/build-release/talmiro" "$@"
