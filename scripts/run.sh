#!/usr/bin/env bash
# Installs what is missing, builds (the data textures too) and starts the
# reference instancing demo.
#
# With a display the demo runs as usual: it asks its start-up question and
# runs until the user leaves it. Without one it runs on a private Xvfb
# server for QN_RUN_SECONDS seconds (default 15), answers the start-up
# question "No" (QN_MESSAGEBOX_ANSWER, read by the platform's message box),
# saves a screenshot to QN_SCREENSHOT (default <build>/instancing_demo.png)
# and ends the demo with Esc, as a user would.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
QN_BUILD_DIR="$build" "$root/scripts/build.sh"

bin="$build/bin"
if [ ! -x "$bin/instancing_demo" ]; then
  echo "run: $bin/instancing_demo was not built" >&2
  exit 1
fi
cd "$bin"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec ./instancing_demo "$@"
fi

# No display: an unattended run under Xvfb.
export QN_RUN_SECONDS="${QN_RUN_SECONDS:-15}"
export QN_SCREENSHOT="${QN_SCREENSHOT:-$build/instancing_demo.png}"
exec "$root/scripts/with-display.sh" bash -c '
  set -u
  export QN_MESSAGEBOX_ANSWER="${QN_MESSAGEBOX_ANSWER:-no}"
  ./instancing_demo "$@" &
  demo=$!
  running=".:[ Quarnel OpenGL Instancing Test ]:. | Running"
  # Wait for the render thread (full screen keeps the class name as title).
  for _ in $(seq 1 600); do
    kill -0 "$demo" 2>/dev/null || break
    xdotool search --name "^\.:\[ Quarnel OpenGL Instancing Test \]:\. \| Running" >/dev/null 2>&1 && break
    xdotool search --name "^Quarnel_Demo$" >/dev/null 2>&1 && break
    sleep 0.2
  done
  if kill -0 "$demo" 2>/dev/null; then
    sleep "$QN_RUN_SECONDS"
    ./qn_screenshot "$QN_SCREENSHOT" || echo "run: no screenshot taken" >&2
    window="$(xdotool search --name "^(\.:\[ Quarnel OpenGL|Quarnel_Demo$)" | head -1)"
    if [ -n "$window" ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null || true
      xdotool mousemove --window "$window" 300 300 key Escape
    fi
    for _ in $(seq 1 150); do kill -0 "$demo" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$demo" 2>/dev/null; then
      echo "run: the demo did not end after Esc; stopping it" >&2
      kill "$demo"
    fi
  fi
  wait "$demo"
' run "$@"
