#!/usr/bin/env bash
# Installs what building and testing talmiro needs, from Debian's packages, when it is missing.
# Uses sudo when not run as root. Safe to run again: it installs nothing that is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libncurses-dev
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  # end-to-end checks: a real X server for the window, a real terminal for the text display
  xvfb xauth xdotool x11-apps imagemagick tmux procps
)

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
