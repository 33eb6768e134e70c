#!/usr/bin/env bash
# Runs the tree under the sanitizers and says what they found.
#
#   address: builds everything with AddressSanitizer (leaks included) and
#            UBSan into build-asan/ and runs every test there.
#   thread:  builds the demo with ThreadSanitizer into build-tsan/, runs the
#            demo's tests, then drives a running instancing_demo_c5 with
#            resizes, drags, wheel steps and mode keys (the end-to-end
#            driver's restless user, test_demo_e2e --gtest_filter=
#            DemoE2E.RestlessUserThenEsc).
#
# Usage: scripts/sanitize.sh [address|thread]...   (both when none is named)
# Environment: QN_ASAN_BUILD_DIR, QN_TSAN_BUILD_DIR (build folders),
# QN_DRIVE_ROUNDS (rounds of the demo drive, default 1000).
#
# Reports that lie wholly inside the system's libraries (Mesa, LLVM,
# fontconfig, FreeType, FreeImage, Xlib) are suppressed by the files in
# scripts/sanitizers/, each entry with its reason; everything else is a
# finding. Prints one line per finding and exits non-zero when there is any
# finding or any failed test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
supp="$root/scripts/sanitizers"
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(address thread)
for stage in "${stages[@]}"; do
  case "$stage" in
    address | thread) ;;
    *) echo "sanitize: unknown stage '$stage' (address or thread)" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"

# Settings the programs read while the tree builds (test discovery and the
# texture generator run sanitized programs) and while the tests run.
# Reports go to files, one per process, so that the summary sees those of
# programs whose output a test does not show, such as the demo under the
# end-to-end test.
common="print_suppressions=1:log_exe_name=1"
configure_and_build() { # folder sanitizer targets...
  local build="$1" sanitizer="$2"
  shift 2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQN_BUILD_TESTS=ON -DQN_SANITIZE="$sanitizer"
  if [ $# -gt 0 ]; then
    cmake --build "$build" -j"$(nproc)" --target "$@"
  else
    cmake --build "$build" -j"$(nproc)"
  fi
}

status=0
summaries=()

run_address() {
  local build="${QN_ASAN_BUILD_DIR:-$root/build-asan}"
  local logs="$build/sanitizer-reports"
  local started=$SECONDS
  echo "== sanitize: AddressSanitizer + UBSan build in $build"
  ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" configure_and_build "$build" address
  rm -rf "$logs" && mkdir -p "$logs"
  local tests=0
  # System libraries closed before the leak check at exit (Mesa's driver,
  # FreeImage and what it pulls in) would leave the frames of their leaks
  # nameless; keep_loaded.so keeps them mapped to the end and still closes
  # our own libraries (see the file). As it is preloaded ahead of the ASan
  # runtime, verify_asan_link_order=0: the runtime still comes before the C
  # library, which is what counts.
  local keep="$build/sanitizer-keep-loaded.so"
  cc -shared -fPIC -O2 -o "$keep" "$supp/keep_loaded.c" -ldl
  # halt_on_error=0 lets one test report every fault it meets; the summary
  # counts them, so a test that passes with a report still fails the run.
  # intercept_tls_get_addr=0: the runtime's record of dynamic TLS blocks
  # (taken from __tls_get_addr) went stale once modules were closed, and
  # LeakSanitizer's tracer crashed on it ("DTLS 10 at 0x...b97", "Tracer
  # caught signal 11") in 3 of 10 runs of a font test, leaving that process
  # unchecked. Static TLS is still scanned; a pointer held only in a closed
  # module's dynamic TLS would show as a leak: a report to look at, never
  # one hidden. (Dropping the TLS scan altogether, use_tls=0, turned the
  # loader's own blocks into hundreds of leak reports.)
  QN_KEEP_LOADED="$keep" QN_OWN_LIBRARIES="$build/" \
  ASAN_OPTIONS="$common:log_path=$logs/asan:verify_asan_link_order=0:detect_leaks=1:halt_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=1:intercept_tls_get_addr=0" \
    UBSAN_OPTIONS="$common:log_path=$logs/asan:print_stacktrace=1:halt_on_error=0:suppressions=$supp/ubsan.supp" \
    LSAN_OPTIONS="$common:suppressions=$supp/lsan.supp" \
    "$root/scripts/with-display.sh" bash -c 'LD_PRELOAD="$QN_KEEP_LOADED" exec "$@"' ctest \
    ctest --test-dir "$build" --output-on-failure -j1 || tests=1
  local found=0
  "$root/scripts/sanitizers/summarize.py" "$logs" "$root" "AddressSanitizer + UBSan" >"$logs.summary" || found=1
  cat "$logs.summary"
  summaries+=("$(head -1 "$logs.summary" | sed 's/^== //'); tests $([ $tests -eq 0 ] && echo passed || echo FAILED); $((SECONDS - started)) s")
  [ $tests -eq 0 ] && [ $found -eq 0 ] || status=1
}

run_thread() {
  local build="${QN_TSAN_BUILD_DIR:-$root/build-tsan}"
  local logs="$build/sanitizer-reports"
  local started=$SECONDS
  echo "== sanitize: ThreadSanitizer build of the demo in $build"
  configure_and_build "$build" thread instancing_demo instancing_demo_c5 test_demo_logic test_demo_gl \
    test_demo_gl_scripted test_demo_icons test_demo_e2e qn_screenshot
  rm -rf "$logs" && mkdir -p "$logs"
  local tests=0
  local tsan="$common:log_path=$logs/tsan:halt_on_error=0:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
  # Only the demo's tests: the rest of the tree is not built here.
  TSAN_OPTIONS="$tsan" "$root/scripts/with-display.sh" \
    ctest --test-dir "$build/instancing_demo/tests" --output-on-failure -j1 || tests=1
  TSAN_OPTIONS="$tsan" QN_E2E_COMMAND="$build/bin/instancing_demo_c5" QN_E2E_ROUNDS="${QN_DRIVE_ROUNDS:-1000}" \
    "$root/scripts/with-display.sh" "$build/bin/test_demo_e2e" --gtest_filter=DemoE2E.RestlessUserThenEsc || tests=1
  local found=0
  "$root/scripts/sanitizers/summarize.py" "$logs" "$root" "ThreadSanitizer" >"$logs.summary" || found=1
  cat "$logs.summary"
  summaries+=("$(head -1 "$logs.summary" | sed 's/^== //'); tests and drive $([ $tests -eq 0 ] && echo passed || echo FAILED); $((SECONDS - started)) s")
  [ $tests -eq 0 ] && [ $found -eq 0 ] || status=1
}

for stage in "${stages[@]}"; do
  "run_$stage"
done

echo
echo "== sanitize summary"
for line in "${summaries[@]}"; do echo "  $line"; done
if [ $status -eq 0 ]; then
  echo "  no findings"
else
  echo "  FAILED: see the findings and failed tests above"
fi
exit $status
