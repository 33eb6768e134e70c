#!/usr/bin/env bash
# The i686 stage of scripts/test-windows.sh --i686: brings the i686 build
# (with its tests) into the emulated 32-bit PC (i686-pc.sh), runs the suites
# through CTest and the demo end to end there (i686-guest-tests.sh), and
# reports what ran. Results, the guest's console, logs and screenshots land
# in <build-windows>/i686-pc/results.
#   scripts/windows/test-i686-pc.sh BUILD_WINDOWS_DIR [ctest arguments]
# QN_I686_PROGRAMS names the test programs that run first (the rest follow
# while time is left; "all" runs everything in CTest's order), and
# QN_I686_CTEST_ARGS (or the arguments) go to CTest; QN_I686_E2E_PROGRAM
# the demo configuration; QN_I686_E2E_SCALE multiplies the end-to-end run's
# time bounds; QN_I686_PC_TIMEOUT bounds the whole guest run (seconds).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$1"
shift
build="$out/i686"
pc="$out/i686-pc"
job="$pc/job"
results="$pc/results"
rm -rf "$job" "$results"
mkdir -p "$job/tree" "$results"
say() { echo "test-i686-pc: $*"; }

# The guest sees the checkout (its sources and scripts, which some tests
# name) and the build folder at their host paths: the build without objects
# and static libraries, its programs without debug information (a smaller
# disk; the host's copies keep the symbols for crash reports).
: >"$job/tree.list"
for dir in "$root" "$build"; do
  mkdir -p "$job/tree$dir"
  tar -C "$dir" --exclude=./.git --exclude='./build*' --exclude=CMakeFiles --exclude='*.a' --exclude='*.obj' \
    --exclude=Testing -cf - . | tar -C "$job/tree$dir" -xf -
  echo "$dir" >>"$job/tree.list"
done
find "$job/tree$build/bin" -maxdepth 1 \( -name '*.exe' -o -name '*.dll' -o -name '*.qnp' \) -print0 |
  while IFS= read -r -d '' f; do
    i686-w64-mingw32-strip --strip-debug "$f" 2>/dev/null || true
  done
cp "$here/i686-guest-tests.sh" "$job/"
# The guest first checks its processor's AVX2 gathers (probes/README.md).
i686-w64-mingw32-gcc-posix -O1 -mavx2 -static -o "$job/vsib_gather.exe" "$here/probes/vsib_gather.c"

ctest_args="${QN_I686_CTEST_ARGS:-$*}"
# What must run in any case: the suites without GL (engine core, records,
# plug-in loading, the image loader), one with GL (renderer start-up; the text
# suite is built for Linux only) and the stack alignment.
first_programs="test_engine_core test_engine_records test_plugins test_image_loader test_image_loader_corrupt
  test_renderer_startup test_stack_alignment"
{
  printf 'build=%q\n' "$build"
  printf 'root=%q\n' "$root"
  printf 'programs=%q\n' "${QN_I686_PROGRAMS:-$first_programs}"
  printf 'ctest_args=%q\n' "$ctest_args"
  printf 'e2e_program=%q\n' "${QN_I686_E2E_PROGRAM:-instancing_demo_c5.exe}"
  printf 'e2e_scale=%q\n' "${QN_I686_E2E_SCALE:-20}"
  printf 'ctest_seconds=%q\n' "${QN_I686_CTEST_SECONDS:-3600}"
  printf 'test_seconds=%q\n' "${QN_I686_TEST_SECONDS:-600}"
  printf 'e2e_seconds=%q\n' "${QN_I686_E2E_SECONDS:-2700}"
} >"$job/settings.sh"
say "job disk of $(du -sh "$job" | cut -f1); first: ${QN_I686_PROGRAMS:-$first_programs}" | tr -s ' \n' ' '
echo

status=0
t0=$(date +%s)
bash "$here/i686-pc.sh" run --timeout "${QN_I686_PC_TIMEOUT:-7200}" "$job" "$results" \
  bash /job/i686-guest-tests.sh || status=$?
say "guest run: $(($(date +%s) - t0)) s, status $status"
grep -h '^guest:\|^i686-guest:' "$results/console.log" "$results/command.log" 2>/dev/null | sed 's/^/  /' || true

# What ran: CTest's closing lines and the end-to-end run's steps.
if [ -f "$results/ctest.status" ]; then
  say "CTest in the guest (phase statuses: $(tr "\n" " " <"$results/ctest.status")):"
  for log in "$results"/ctest-[0-9].log; do
    echo "  ${log##*/}:"
    grep -E 'tests passed|tests failed|\*\*\*Failed|\*\*\*Exception|Timeout|Not Run|Total Test time' "$log" |
      sed 's/^/    /' || true
  done
fi
if [ -f "$results/e2e.log" ]; then
  say "the demo end to end in the guest (status $(cat "$results/e2e.status" 2>/dev/null || echo none)):"
  grep '^test-windows-e2e:' "$results/e2e.log" | sed 's/^/  /' || true
  for shot in "$results"/e2e/*.png; do
    [ -f "$shot" ] && say "screenshot: $shot"
  done
fi
rm -rf "$job"
exit "$status"
