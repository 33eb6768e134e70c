#!/usr/bin/env bash
# The demo's end-to-end drive inside the emulated 32-bit PC
# (scripts/windows/i686-guest-tests.sh): every other end-to-end run on these
# machines, the Windows build under Wine included, goes through the C++ driver
# test_demo_e2e. That driver is a program built here for x86_64 Linux, with
# GoogleTest; the guest has no x86_64 kernel, no compiler and no GoogleTest,
# so it cannot run it, and this script does the guest's part with xdotool.
# It runs instancing_demo.exe under Wine as a person would: answers No to the
# full-screen question, switches through F1..F6, opens Help > About ... from
# the keyboard (F10, Right, Down, Enter), checks that it opens centred on the
# demo window and closes it with its OK button, then leaves with File > Exit.
# Passes when the program exits with 0 and reports no live qnKma blocks;
# keeps a screenshot of the running demo and one of the About box, and the
# demo's log (its trace and live block count) beside them.
#   scripts/test-windows-e2e.sh <bin folder> <screenshot folder>
# Needs DISPLAY (an X server with GLX), xdotool and imagemagick's import;
# scripts/windows/i686-guest-tests.sh provides them, a private WINEPREFIX and
# wineserver.
# QN_E2E_PROGRAM names another of the seven programs; QN_E2E_TIME_SCALE
# multiplies every time bound (an emulated PC, scripts/windows/i686-pc.sh,
# is many times slower). Bounds count real time: under emulation a poll takes
# far longer than its sleep.
set -euo pipefail
bin="$1"
shots="$2"
program="${QN_E2E_PROGRAM:-instancing_demo.exe}"
scale="${QN_E2E_TIME_SCALE:-1}"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"
log="$shots/${program%.exe}_wine.log"
: >"$log"
say() { echo "test-windows-e2e: [${SECONDS}s] $*"; }

# Waits (up to $2 seconds, scaled) for a window whose title matches the
# regular expression $1; prints its id.
wait_window() {
  local title="$1" end=$((SECONDS + $2 * scale)) id=""
  while :; do
    id="$(xdotool search --name "$title" 2>/dev/null | tail -n 1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$demo" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.25
  done
}

# Waits (up to 10 seconds, scaled) until no window's title matches $1.
gone() {
  local end=$((SECONDS + 10 * scale))
  while :; do
    [ -z "$(xdotool search --name "$1" 2>/dev/null || true)" ] && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.25
  done
}

# Presses the keys given, half a second (scaled) apart, as a person steps
# through a menu.
press() {
  for key in "$@"; do
    xdotool key "$key"
    sleep "$(awk -v s="$scale" 'BEGIN { print 0.5 * s }')"
  done
}

cd "$bin"
# A GUI program has no console: its stderr (the live block count) reaches
# the log through the handles Wine gives it from the shell.
SECONDS=0
wine "$program" >"$log" 2>&1 &
demo=$!

fail() {
  say "FAILED: $*"
  cat "$log"
  kill "$demo" 2>/dev/null || true
  exit 1
}

question="$(wait_window "^Quarnel Demo - Startup Options\$" 60)" || fail "no start-up question"
xdotool windowfocus --sync "$question" 2>/dev/null || true
sleep 0.5
xdotool key --window "$question" n 2>/dev/null || xdotool key n
say "answered No to the full-screen question"
say "waiting for the title to say Running"

# The title says "Running" once the data is loaded and frames are drawn.
main="$(wait_window "Quarnel OpenGL Instancing Test.*Running" 180)" || fail "the demo did not start running"
say "running"
xdotool windowfocus --sync "$main" 2>/dev/null || true
sleep "$((3 * scale))"
for key in F1 F2 F3 F4 F5 F6; do
  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key "$key"
  say "pressed $key"
  sleep "$((2 * scale))"
done
sleep "$((3 * scale))"
import -window root "$shots/instancing_demo_wine.png"
say "screenshot: $shots/instancing_demo_wine.png"

# Help > About ...: F10 takes the menu bar, Right moves to Help, Down opens
# it on its one item, Enter chooses it. The demo keeps drawing meanwhile.
xdotool windowfocus --sync "$main" 2>/dev/null || true
press F10 Right Down Return
about="$(wait_window "^About\$" 10)" || fail "Help > About ... opened no About box"
say "Help > About ... opened the About box"
# It opens centred on the demo window (within a pixel of rounding each way).
centre() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}
read -r about_x about_y <<<"$(centre "$about")"
read -r main_x main_y <<<"$(centre "$main")"
dx=$((about_x - main_x)) dy=$((about_y - main_y))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
  fail "the About box is not centred on the demo window (centres $about_x,$about_y and $main_x,$main_y)"
say "the About box is centred on the demo window"
import -window root "$shots/instancing_demo_wine_about.png"
xdotool key Return  # OK is the default button
gone "^About\$" || fail "the About box stayed open after OK"
say "OK closed the About box"

# File > Exit: F10 takes the menu bar on File, Down opens it on Exit.
xdotool windowfocus --sync "$main" 2>/dev/null || true
press F10 Down Return
say "chose File > Exit"

end=$((SECONDS + 60 * scale))
while kill -0 "$demo" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
  sleep 0.5
done
kill -0 "$demo" 2>/dev/null && fail "still running $((60 * scale)) s after the request to leave"
code=0
wait "$demo" || code=$?
[ "$code" = 0 ] || fail "exit status $code"
grep -q "instancing_demo: 0 qnKma blocks live at exit." "$log" || fail "live qnKma blocks at exit (or no count)"
say "exit status 0, 0 live qnKma blocks"
