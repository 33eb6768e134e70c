#!/usr/bin/env bash
# Runs a command with an X display: the current one if there is one,
# otherwise a private Xvfb server that is stopped when the command ends
# (screen QN_XVFB_SCREEN, 1280x1024x24 unless set).
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

# The server picks a free display number itself and writes it to fd 3, so
# several runs can start side by side without racing for the same number.
tmp="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 "${QN_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp +extension GLX +extension RANDR \
  3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "with-display: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"
"$@"
