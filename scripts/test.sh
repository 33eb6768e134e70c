#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under Xvfb when
# there is no display). Exits non-zero when any test fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
QN_BUILD_DIR="$build" "$root/scripts/build.sh" -DQN_BUILD_TESTS=ON
# Some GL tests load the same plug-in state; run them one at a time.
"$root/scripts/with-display.sh" ctest --test-dir "$build" --output-on-failure -j1 "$@"
