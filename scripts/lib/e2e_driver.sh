# shellcheck shell=bash
# Sourced by the scripts that drive a demo end to end. Every such run on this
# machine goes through one driver, test_demo_e2e (instancing_demo/tests/e2e),
# a Linux program that plays the user through XTest: the built Linux demo,
# the Windows build under Wine, the installed package. Its environment
# (QN_E2E_COMMAND, QN_E2E_DIR, QN_E2E_SAVE, ...) is described at the top of
# test_demo_e2e.cpp.
#   e2e_driver BUILD_DIR
# prints the driver's path in the Linux build BUILD_DIR, building it there
# first (configuring the folder with the tests on when it has no build yet);
# a driver that is up to date costs only CMake's check.

e2e_driver() {
  local build="$1" root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^QN_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${QN_BUILD_TYPE:-RelWithDebInfo}" -DQN_BUILD_TESTS=ON >&2
  fi
  cmake --build "$build" -j"${QN_JOBS:-$(nproc)}" --target test_demo_e2e >&2
  echo "$build/bin/test_demo_e2e"
}
