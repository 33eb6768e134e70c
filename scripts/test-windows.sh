#!/usr/bin/env bash
# Builds the Windows programs for x86_64 and i686 and tests them:
#   - every file in build-windows/i686/bin is PE32 (i386), every one in
#     build-windows/x86_64/bin PE32+ (x86-64), and each .qnp exports
#     createPlugin undecorated;
#   - the x86_64 test suites run under Wine (wine64) on a private Xvfb, with a
#     private WINEPREFIX and one persistent wineserver for the whole run;
#   - instancing_demo.exe runs under Wine as a person would use it, driven by
#     the Linux end-to-end driver (test_demo_e2e, built into the Linux build
#     folder $QN_BUILD_DIR, default build/, when it is missing): the same
#     cases as the Linux demo's (No and Yes to the full-screen question,
#     F1..F6 each drawing, the menus and the About box, a restless user,
#     Esc, File > Exit, the close box); exit status 0 and no live qnKma blocks
#     each time. Cases Wine cannot show say so and skip. The screenshots
#     build-windows/instancing_demo_wine.png and _about.png and each case's
#     log (instancing_demo_wine_<case>.log) stay beside them.
# The i686 programs cannot run on these machines, so here they are built,
# linked and inspected (their callbacks realign the stack:
# scripts/windows/check-stack-alignment.sh). Extra arguments go to ctest.
#
#   scripts/test-windows.sh --i686 [ctest arguments]
# builds the i686 test programs too and, instead of the x86_64 run under
# Wine, runs them in an emulated 32-bit PC (scripts/windows/i686-pc.sh, built
# once and cached: about 25 minutes): the test suites through CTest with
# 32-bit Wine, then the demo end to end (instancing_demo_c5, the smallest
# configuration: every mode, 3 subdivisions). Results, logs and screenshots
# land in build-windows/i686-pc.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${QN_WINDOWS_BUILD_DIR:-$root/build-windows}"
i686_pc=0
if [ "${1:-}" = "--i686" ]; then
  i686_pc=1
  shift
fi

if [ "${1:-}" != "--in-session" ]; then
  start=$(date +%s)
  bash "$root/scripts/install-deps.sh"
  if [ "$i686_pc" = 1 ]; then
    QN_WINDOWS_I686_TESTS=ON bash "$root/scripts/build-windows.sh" i686
  else
    bash "$root/scripts/build-windows.sh" all
  fi
  # shellcheck source=lib/apt.sh
  source "$root/scripts/lib/apt.sh"
  apt_install xvfb x11-utils

  # --- what a Windows user copies ------------------------------------------------
  fail=0
  check_arch() {
    local arch="$1" format="$2" objdump="$3"
    local bin="$out/$arch/bin"
    local expected=(Quarnel_Main.dll qnRendererOpenGL.qnp qnImageLoaderFreeImage.qnp instancing_demo.exe
      instancing_demo_c2.exe instancing_demo_c3.exe instancing_demo_c4.exe instancing_demo_c5.exe
      instancing_demo_c6.exe instancing_demo_c7.exe data/rock019.jpg data/rock029.jpg data/pwave.jpg
      data/skybox/right.jpg data/skybox/left.jpg data/skybox/front.jpg data/skybox/back.jpg
      data/skybox/top.jpg data/skybox/bottom.jpg)
    for f in "${expected[@]}"; do
      [ -s "$bin/$f" ] || { echo "test-windows: $arch: $f missing" >&2; fail=1; }
    done
    # objdump's output is read whole (grep -q would cut the pipe short, and
    # pipefail would count objdump's broken pipe as a failure).
    local header
    for f in "$bin"/*.exe "$bin"/*.dll "$bin"/*.qnp; do
      [ -e "$f" ] || continue
      # The loader's error-path tests use a plug-in that is no library on purpose.
      [ "$(basename "$f")" = qnTestNotALibrary.qnp ] && continue
      header="$("$objdump" -f "$f" 2>&1 || true)"
      if ! grep -q "file format $format\$" <<<"$header"; then
        echo "test-windows: $arch: $(basename "$f") is not $format: $(grep 'file format' <<<"$header")" >&2
        fail=1
      fi
    done
    for f in "$bin"/*.qnp; do
      case "$(basename "$f")" in qnTest*) continue ;; esac
      header="$("$objdump" -p "$f" 2>&1 || true)"
      if ! grep -Eq '^[[:space:]]*\[[[:space:]]*[0-9]+\] createPlugin$' <<<"$header"; then
        echo "test-windows: $arch: $(basename "$f") does not export createPlugin" >&2
        fail=1
      fi
    done
    [ "$fail" = 0 ] && echo "test-windows: $arch: $(ls "$bin" | wc -l) entries in bin, all $format, createPlugin exported"
  }
  check_arch i686 pei-i386 i686-w64-mingw32-objdump
  bash "$root/scripts/windows/check-stack-alignment.sh" "$out/i686/bin" || fail=1
  if [ "$i686_pc" = 1 ]; then
    [ "$fail" = 0 ] || exit 1
    status=0
    bash "$root/scripts/windows/test-i686-pc.sh" "$out" "$@" || status=$?
    echo "test-windows: finished in $(($(date +%s) - start)) s, status $status"
    exit "$status"
  fi
  check_arch x86_64 pei-x86-64 x86_64-w64-mingw32-objdump
  [ "$fail" = 0 ] || exit 1

  # The end-to-end driver is a Linux program: build it before the session.
  # shellcheck source=lib/e2e_driver.sh
  source "$root/scripts/lib/e2e_driver.sh"
  QN_E2E_DRIVER="$(e2e_driver "${QN_BUILD_DIR:-$root/build}")"
  export QN_E2E_DRIVER

  # --- the x86_64 programs under Wine, on a private display ------------------------
  status=0
  env -u DISPLAY "$root/scripts/with-display.sh" bash "$0" --in-session "$@" || status=$?
  echo "test-windows: finished in $(($(date +%s) - start)) s, status $status"
  exit "$status"
fi
shift

session="$(mktemp -d)"
export WINEPREFIX="$session/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
echo "test-windows: Wine prefix $WINEPREFIX on display $DISPLAY"
mkdir -p "$WINEPREFIX"
# One server for the whole run: without it every program pays Wine's start-up.
wineserver -p
# Making the prefix also starts Wine's background services, which live on;
# started here, they hold /dev/null rather than the pipes CTest reads a
# test's output from (CTest would wait for those to close).
wineboot -i >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true

status=0
ctest --test-dir "$out/x86_64" --output-on-failure -j1 "$@" || status=1
# A GUI program has no console: its stderr (the live block count) reaches the
# driver's log through the handles Wine gives it.
QN_E2E_COMMAND="wine instancing_demo.exe" QN_E2E_DIR="$out/x86_64/bin" QN_E2E_SAVE="$out/instancing_demo_wine" \
  "$QN_E2E_DRIVER" || status=1
exit "$status"
