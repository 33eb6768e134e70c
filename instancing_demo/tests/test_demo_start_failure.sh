#!/usr/bin/env bash
# The reference program when its start fails: a renderer plug-in that is no
# library is found before the real one. On Linux the platform's message
# boxes answer themselves (QN_MESSAGEBOX_ANSWER); the program must release everything the engine took and say in its exit
# status that the start failed.
#   test_demo_start_failure.sh [RUNNER...] PROGRAM
# A Windows program (RUNNER: scripts/windows/wine-run.sh) shows the system's own
# message boxes, which no variable answers: the test answers them with
# xdotool as a person would, and finds the error box by its title, since its
# text does not reach the program's output there.
set -u
program="${!#}"
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no X display (run under scripts/with-display.sh)"
  exit 1
fi
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
printf 'not a library' >"$folder/qnRendererOpenGL.qnp"

case "$program" in
  *.exe) windows=1 ;;
  *) windows=0 ;;
esac

# Waits (up to 60 s) for a window titled exactly $1 and presses $2 in it.
_answer_win32() {
  local id=""
  for _ in $(seq 1 240); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | tail -n 1 || true)"
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.25
  done
  [ -n "$id" ] || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.5
  xdotool key --window "$id" "$2" 2>/dev/null || xdotool key "$2"
}

log="$folder/output"
(cd "$(dirname "$program")" && QN_PLUGIN_PATH="$folder" QN_MESSAGEBOX_ANSWER=no exec timeout 120 "$@" >"$log" 2>&1) &
pid=$!
failed=0
error_box=1
if [ "$windows" = 1 ]; then
  _answer_win32 "Quarnel Demo - Startup Options" n || { echo "FAIL: no start-up question"; failed=1; }
  _answer_win32 "Quarnel Demo Error" Return || error_box=0
fi
wait "$pid"
status=$?
output="$(cat "$log")"
echo "$output"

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
if [ "$windows" = 1 ]; then
  if [ "$error_box" = 0 ]; then
    echo "FAIL: no \"Quarnel Demo Error\" box"
    failed=1
  fi
else
  expect "Could not initialize OpenGL renderer. Demo startup failed."
fi
expect "0 qnKma blocks live at exit."
exit "$failed"
