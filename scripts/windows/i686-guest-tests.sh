#!/usr/bin/env bash
# Runs inside the emulated 32-bit PC (scripts/windows/i686-pc.sh), started by
# scripts/test-windows.sh --i686: the i686 test suites through CTest with
# 32-bit Wine as the emulator (scripts/wine-run.sh, as for wine64 on the
# host), then the demo end to end (scripts/test-windows-e2e.sh).
#   i686-guest-tests.sh   (from /job, results to /out)
# /job/tree holds the host's folders at their host paths (listed in
# /job/tree.list), so the paths CTest was configured with hold here too.
# Settings come from /job/settings.sh: build (the i686 build folder), root
# (the checkout), ctest_args, e2e_program, e2e_scale, the time bounds.
set -uo pipefail
# shellcheck source=/dev/null
source /job/settings.sh
say() { echo "i686-guest: [$(cut -d' ' -f1 /proc/uptime)s] $*"; }

while read -r dir; do
  mkdir -p "$dir"
  mount --bind "/job/tree$dir" "$dir"
done </job/tree.list

# A private X server with GLX (Mesa's llvmpipe), one Wine server for the run.
Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp +extension GLX +extension RANDR >/out/xvfb.log 2>&1 &
for _ in $(seq 1 600); do
  [ -S /tmp/.X11-unix/X7 ] && break
  sleep 0.2
done
export DISPLAY=:7
xdpyinfo >/dev/null 2>&1 || say "Xvfb did not start"
wineserver -p
t=$SECONDS
timeout 900 wine cmd /c exit >/dev/null 2>&1 </dev/null
say "Wine started in $((SECONDS - t)) s"
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null

t=$SECONDS
# shellcheck disable=SC2086,SC2154
timeout "$ctest_seconds" ctest --test-dir "$build" --output-on-failure -j1 --timeout "$test_seconds" \
  --output-junit /out/ctest.xml $ctest_args >/out/ctest.log 2>&1 </dev/null
echo $? >/out/ctest.status
say "CTest ended ($(cat /out/ctest.status)) after $((SECONDS - t)) s"

t=$SECONDS
# shellcheck disable=SC2154
QN_E2E_PROGRAM="$e2e_program" QN_E2E_TIME_SCALE="$e2e_scale" timeout "$e2e_seconds" \
  bash "$root/scripts/test-windows-e2e.sh" "$build/bin" /out/e2e >/out/e2e.log 2>&1 </dev/null
echo $? >/out/e2e.status
say "the demo's end-to-end run ended ($(cat /out/e2e.status)) after $((SECONDS - t)) s"
# A demo left running (a failed run) would keep the Wine server busy.
wineserver -k 2>/dev/null
[ "$(cat /out/ctest.status)" = 0 ] && [ "$(cat /out/e2e.status)" = 0 ]
