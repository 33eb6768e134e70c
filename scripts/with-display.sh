#!/usr/bin/env bash
# Runs a command with an X display: the current one if there is one,
# otherwise a private Xvfb server that is stopped when the command ends.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then break; fi
done
Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp +extension GLX +extension RANDR >/tmp/qn-xvfb-${n}.log 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":${n}"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "with-display: Xvfb did not start" >&2; cat /tmp/qn-xvfb-${n}.log >&2; exit 1; }
"$@"
