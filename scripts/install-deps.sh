#!/usr/bin/env bash
# Installs the Debian packages the project needs (apt-get leaves those present
# alone).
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
  valgrind gnuplot-nox python3 python3-pil
)

# shellcheck source=lib/apt.sh
source "$(dirname "$0")/lib/apt.sh"
apt_install "${packages[@]}"
