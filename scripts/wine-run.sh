#!/usr/bin/env bash
# Runs a Windows program under Wine (wine64): the cross-compiling emulator of the
# Windows builds (the build's icon and texture generators, CTest's tests).
#   scripts/wine-run.sh program.exe [arguments...]
# WINEPREFIX defaults to a prefix of the project's own under the user's cache
# folder; it is made on first use (under a lock, as builds run in parallel).
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quarnel/wineprefix}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Debian's wine starts the 64-bit loader for a 64-bit program.
exec wine "$@"
