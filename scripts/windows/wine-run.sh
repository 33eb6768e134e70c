#!/usr/bin/env bash
# Runs a Windows program under Wine (wine64): the cross-compiling emulator of the
# Windows builds (the build's icon and texture generators, CTest's tests).
#   scripts/windows/wine-run.sh program.exe [arguments...]
# WINEPREFIX defaults to a prefix of the project's own under the user's cache
# folder; that one is made on first use (under a lock, as builds run in
# parallel). A prefix the caller names is the caller's to make: it may be in
# use by a persistent wineserver that has not written system.reg yet (the
# server saves the registry when it exits), and waiting for that server here
# would wait for the end of the caller's whole session.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/quarnel/wineprefix"
  own_prefix=1
fi
if [ -n "${own_prefix:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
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
