#!/usr/bin/env bash
# Drives a demo program as a restless user would, so that the thread checker
# sees the window thread hand input to the render thread while it draws:
# ROUNDS rounds, each a window resize, a drag with the left button, a wheel
# step (forward and back in turn) and a mode key (F1 to F6 in turn), from
# the moment the window appears (so the first ones land during start-up),
# then Esc. Fails when the demo does not come up, dies on the way, or does
# not end cleanly with every qnKma block released.
#
# Usage: drive-demo.sh PROGRAM [ROUNDS]   (needs an X display: run it under
# scripts/with-display.sh; the program's own sanitizer settings come from
# the environment)
# QN_RUN_SECONDS (default 0): how long the demo then runs untouched before
# Esc. QN_DEMO_LOG: a file that keeps the program's output (stdout and
# stderr) for the caller.
set -euo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
rounds="${2:-1000}"
if [ -n "${QN_DEMO_LOG:-}" ]; then
  log="$(realpath -m "$QN_DEMO_LOG")"
else
  log="$(mktemp)"
  trap 'rm -f "$log"' EXIT
fi
cd "$(dirname "$program")"

QN_MESSAGEBOX_ANSWER=no "$program" >"$log" 2>&1 &
demo=$!
fail() {
  echo "drive-demo: $*" >&2
  kill "$demo" 2>/dev/null || true
  wait "$demo" 2>/dev/null || true
  sed 's/^/  demo: /' "$log" >&2
  exit 1
}

window=""
for _ in $(seq 1 600); do
  kill -0 "$demo" 2>/dev/null || fail "the demo ended before its window appeared"
  window="$(xdotool search --onlyvisible --name '^\.:\[ Quarnel OpenGL Instancing Test \]:\.' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no demo window after 120 s"
xdotool windowfocus --sync "$window" 2>/dev/null || true

started=$SECONDS
RANDOM=15 # the same drive every run
for round in $(seq 1 "$rounds"); do
  width=$((320 + RANDOM % 705))
  height=$((200 + RANDOM % 401))
  x=$((20 + RANDOM % 280))
  y=$((40 + RANDOM % 140)) # below the menu strip: a press there opens a menu
  wheel=$((4 + round % 2))
  mode=$((1 + round % 6))
  xdotool windowsize "$window" "$width" "$height" \
    mousemove --window "$window" "$x" "$y" mousedown 1 \
    mousemove --window "$window" $((x + 15 + RANDOM % 100)) $((y + 10 + RANDOM % 60)) mouseup 1 \
    click "$wheel" key "F$mode" 2>/dev/null || fail "round $round: the window is gone"
  if [ $((round % 100)) -eq 0 ]; then
    kill -0 "$demo" 2>/dev/null || fail "the demo died during round $round"
  fi
done
echo "drive-demo: $rounds rounds of resize, drag, wheel step and mode key in $((SECONDS - started)) s"
sleep "${QN_RUN_SECONDS:-0}"
kill -0 "$demo" 2>/dev/null || fail "the demo died while it ran untouched"

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 100 100 key Escape 2>/dev/null || fail "the window is gone before Esc"
for _ in $(seq 1 600); do
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$demo" 2>/dev/null && fail "the demo did not end within 120 s of Esc"
result=0
wait "$demo" || result=$?
[ "$result" -eq 0 ] || fail "the demo exited with status $result"
grep -q " 0 qnKma blocks live at exit" "$log" || fail "the demo did not release every qnKma block"
echo "drive-demo: the demo ended cleanly: $(grep 'qnKma blocks live at exit' "$log")"
