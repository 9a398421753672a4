#!/usr/bin/env bash
# Installs what talmiro needs from Debian's packages, when it is missing:
#   setup.sh run      what building and running the program needs
#   setup.sh package  that, and what building the Debian package needs (the icons)
#   setup.sh test     all of that, and what the tests, the benchmarks and the package checks
#                     need (the default), the web page's test tools from npm among them
# Uses sudo when not run as root. Safe to run again: it installs nothing that is already there.
set -euo pipefail

group=${1:-test}

run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libncurses-dev
  # words said aloud in the window (opened only when a word is first said)
  libespeak-ng-dev
  # the class server's HTTP library (event-driven; Debian builds it with HTTPS through GnuTLS)
  libmicrohttpd-dev
  # the school server's embedded database, and PostgreSQL's client library for a district's
  # servers sharing one database server
  libsqlite3-dev libpq-dev
  # the zip files of `talmiro package` (a learning platform's package)
  libzip-dev
)
package_packages=(
  # the icons, made from the SVG at build time; file finds the programs whose libraries
  # become the package's dependencies
  librsvg2-bin file
  # the browser lesson the class server hands to students, built with emscripten
  emscripten node-acorn nodejs
)
test_packages=(
  git clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  # the clients the class server's checks use
  curl openssl libcpp-httplib-dev
  # end-to-end checks: a real X server for the window, a real terminal for the text display
  xvfb xauth xdotool x11-apps imagemagick tmux procps
  # a kiosk's small window manager, for full screen under one; an X server with two monitors
  # (Xorg's dummy driver, its outputs switched on by xrandr)
  matchbox-window-manager xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the checks of the installed files and of the package
  groff-base man-db desktop-file-utils appstream lintian
  # the class report: its page shown and printed by a real browser, its CSV files read back
  chromium poppler-utils python3
  # the learning-platform package's manifest read back
  libxml2-utils
  # a real PostgreSQL server of their own for the storage tests and the district's benchmarks
  postgresql
  # the lesson in a web browser (built with the package group's emscripten) is tested in
  # headless Chromium driven by puppeteer-core from the npm registry
  # (tests/web/package-lock.json)
)

case $group in
run) packages=("${run_packages[@]}") ;;
package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: setup.sh [run|package|test]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
updated=0
install() {
  echo "Installing: $*"
  if [ $updated = 0 ]; then
    "${as_root[@]}" apt-get update -qq
    updated=1
  fi
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@" </dev/null
}

if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}"
fi

if [ "$group" = test ]; then
  # Some Node.js packages bring npm along; Debian's own comes apart.
  if ! command -v npm >/dev/null; then
    install npm
  fi
  # The web page's test tools, exactly as locked. puppeteer-core drives Debian's Chromium and
  # downloads no browser of its own.
  web_tests="$(dirname "$0")/../tests/web"
  if [ ! -e "$web_tests/node_modules/.package-lock.json" ] ||
    [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
