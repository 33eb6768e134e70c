#!/usr/bin/env bash
# Runs inside the emulated 32-bit PC (scripts/windows/i686-pc.sh), started by
# scripts/test-windows.sh --i686: the i686 test suites through CTest with
# 32-bit Wine as the emulator (scripts/wine-run.sh, as for wine64 on the
# host), then the demo end to end (scripts/test-windows-e2e.sh), after a check
# of the processor's AVX2 gathers (probes/vsib_gather.c).
#   i686-guest-tests.sh   (from /job, results to /out)
# /job/tree holds the host's folders at their host paths (listed in
# /job/tree.list), so the paths CTest was configured with hold here too.
# Settings come from /job/settings.sh: build (the i686 build folder), root
# (the checkout), programs (the test programs to run first, or "all"),
# ctest_args, e2e_program, e2e_scale, the time bounds.
set -uo pipefail
# shellcheck source=/dev/null
source /job/settings.sh
# shellcheck disable=SC2154 # the settings name them
: "$build" "$root" "$programs" "$ctest_args" "$ctest_seconds" "$test_seconds" "$e2e_program" "$e2e_scale" "$e2e_seconds"
say() { echo "i686-guest: [$(cut -d' ' -f1 /proc/uptime)s] $*"; }

while read -r dir; do
  mkdir -p "$dir"
  mount --bind "/job/tree$dir" "$dir"
done </job/tree.list

# A private X server with GLX (Mesa's llvmpipe), one Wine server for the run.
Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp +extension GLX +extension RANDR >/out/xvfb.log 2>&1 &
export DISPLAY=:7
# Wine's windows fail when it starts before the server answers: wait for
# an answer, not for the socket.
end=$((SECONDS + 300))
until xdpyinfo >/dev/null 2>&1; do
  [ "$SECONDS" -lt "$end" ] || { say "Xvfb did not start"; cat /out/xvfb.log; exit 1; }
  sleep 1
done
wineserver -p
t=$SECONDS
timeout 900 wine cmd /c exit >/dev/null 2>&1 </dev/null
say "Wine started in $((SECONDS - t)) s"
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null

# The emulated processor: AVX2 gathers that read the wrong elements crash
# Mesa's texel fetches (scripts/windows/probes/README.md).
timeout 300 wine /job/vsib_gather.exe >/out/processor.log 2>&1 </dev/null
echo $? >/out/processor.status
say "processor check ($(cat /out/processor.status)): $(tail -n 1 /out/processor.log)"

# Listing the tests runs every program once (CTest's discovery, through Wine).
t=$SECONDS
ctest --test-dir "$build" -N >/out/ctest-list.log 2>&1 </dev/null
say "$(grep -c '^ *Test *#' /out/ctest-list.log) tests listed in $((SECONDS - t)) s"

# The tests of the programs named in $programs (their names from the lists
# discovery wrote), as one regular expression; ".*" for all.
_regex_of() {
  [ "$1" = all ] && { echo '.*'; return; }
  local p names=()
  for p in $1; do
    mapfile -t -O "${#names[@]}" names < <(find "$build" -name "$p\[*\]_tests.cmake" -exec \
      sed -n 's/^ *add_test( *\[=*\[\([^]]*\)\].*/\1/p' {} +)
  done
  local IFS='|'
  echo "^(${names[*]//./\\.})\$"
}

# First the programs chosen (settings: programs), then whatever else fits in
# the time left; each phase's summary goes to its own log.
end=$((SECONDS + ctest_seconds))
chosen="$(_regex_of "$programs")"
: >/out/ctest.status
phase=1
for selection in "-R" "-E"; do
  left=$((end - SECONDS))
  if [ "$phase" = 2 ] && { [ "$programs" = all ] || [ "$left" -lt 60 ]; }; then
    [ "$programs" = all ] || say "no time left for the other tests ($left s)"
    break
  fi
  t=$SECONDS
  # shellcheck disable=SC2086
  timeout "$left" ctest --test-dir "$build" --output-on-failure -j1 --timeout "$test_seconds" \
    --no-tests=error --output-junit "/out/ctest-$phase.xml" "$selection" "$chosen" $ctest_args >"/out/ctest-$phase.log" 2>&1 </dev/null
  code=$?
  echo "$code" >>/out/ctest.status
  say "CTest phase $phase ($selection chosen) ended ($code) after $((SECONDS - t)) s"
  phase=2
done
t=$SECONDS
QN_E2E_PROGRAM="$e2e_program" QN_E2E_TIME_SCALE="$e2e_scale" timeout "$e2e_seconds" \
  bash "$root/scripts/test-windows-e2e.sh" "$build/bin" /out/e2e >/out/e2e.log 2>&1 </dev/null
echo $? >/out/e2e.status
say "the demo's end-to-end run ended ($(cat /out/e2e.status)) after $((SECONDS - t)) s"
# A demo left running (a failed run) would keep the Wine server busy.
wineserver -k 2>/dev/null
[ "$(cat /out/processor.status)" = 0 ] && ! grep -qv '^0$' /out/ctest.status && [ -s /out/ctest.status ] &&
  [ "$(cat /out/e2e.status)" = 0 ]
