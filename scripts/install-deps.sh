#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Non-interactive; safe to run any number of times. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libfreeimage-dev libsquish-dev
  libx11-dev libxext-dev libxrandr-dev libxtst-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  xvfb xauth x11-utils xdotool
  libgtest-dev libbenchmark-dev
  valgrind gnuplot-nox python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
