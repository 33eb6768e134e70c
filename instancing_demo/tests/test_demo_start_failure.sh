#!/usr/bin/env bash
# The reference program when its start fails: a renderer plug-in that is no
# library is found before the real one. The error box answers itself; the
# program must release everything the engine took and say in its exit
# status that the start failed.
#   test_demo_start_failure.sh PROGRAM
set -u
program="$1"
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display (run under scripts/with-display.sh)"
  exit 1
fi
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
printf 'not a library' >"$folder/qnRendererOpenGL.qnp"

output="$(cd "$(dirname "$program")" &&
  QN_PLUGIN_PATH="$folder" QN_MESSAGEBOX_ANSWER=no timeout 120 "$program" 2>&1)"
status=$?
echo "$output"

failed=0
expect() {
  if ! grep -qF -- "$1" <<<"$output"; then
    echo "FAIL: the output lacks: $1"
    failed=1
  fi
}
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [ "$status" -gt 128 ]; then
  echo "FAIL: exit status $status (a failed start must end on its own, non-zero)"
  failed=1
fi
expect "Could not initialize OpenGL renderer. Demo startup failed."
expect "0 qnKma blocks live at exit."
exit "$failed"
