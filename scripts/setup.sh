#!/usr/bin/env bash
# Installs what talmiro needs from Debian's packages, when it is missing:
#   setup.sh run      what building and running the program needs
#   setup.sh package  that, and what building the Debian package needs (the icons)
#   setup.sh test     all of that, and what the tests, the benchmarks and the package checks
#                     need (the default)
# Uses sudo when not run as root. Safe to run again: it installs nothing that is already there.
set -euo pipefail

group=${1:-test}

run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libncurses-dev
)
package_packages=(
  # the icons, made from the SVG at build time; file finds the programs whose libraries
  # become the package's dependencies
  librsvg2-bin file
)
test_packages=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  # end-to-end checks: a real X server for the window, a real terminal for the text display
  xvfb xauth xdotool x11-apps imagemagick tmux procps
  # a kiosk's small window manager, for full screen under one; an X server with two monitors
  # (Xorg's dummy driver, its outputs switched on by xrandr)
  matchbox-window-manager xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the checks of the installed files and of the package
  groff-base man-db desktop-file-utils appstream lintian
  # the class report: its page shown and printed by a real browser, its CSV files read back
  chromium poppler-utils python3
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

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
