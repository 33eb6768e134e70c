#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program. Until the
# instancing demo is built this is qn_plugin_info, which loads both plug-ins
# through the engine core, starts and stops them and prints what they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
QN_BUILD_DIR="$build" "$root/scripts/build.sh"
if [ -x "$build/bin/instancing_demo" ]; then
  cd "$build/bin"
  exec "$root/scripts/with-display.sh" ./instancing_demo "$@"
fi
exec "$root/scripts/with-display.sh" "$build/bin/qn_plugin_info" "$@"
