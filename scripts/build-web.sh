#!/usr/bin/env bash
# Builds the lesson for a web browser with emscripten: the page's static files end up in
# build-web/page/ (index.html, page.js, icon.svg, talmiro.js, talmiro.wasm). Serve that folder
# over HTTP to use it; the first build also builds emscripten's system libraries (a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web
