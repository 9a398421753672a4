#!/usr/bin/env bash
# Configures and builds talmiro in build/ (the program is build/talmiro).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default
