#!/usr/bin/env bash
# Reads back from the i686 Windows binaries that the functions Windows calls
# into realign the stack in their prologue (and $0xfffffff0,%esp), as the
# i686 build asks of GCC (cmake/mingw-w64-i686.cmake): 32-bit Windows enters
# callbacks with the stack aligned to 4 bytes only, and Wine may align it
# better than Windows, so running the programs alone would not show a missing
# realignment.
#   scripts/windows/check-stack-alignment.sh BIN_DIR [OBJDUMP]
# The test program's functions are checked when it was built (the i686 tests).
set -euo pipefail
bin="$1"
objdump="${2:-i686-w64-mingw32-objdump}"

# file, function (its symbol: a mangled name pins it exactly), why it matters.
checks=(
  "instancing_demo.exe|__ZL7WndProcP6HWND__jjl@16|the demo's window procedure"
  "instancing_demo.exe|__ZL12AboutDlgProcP6HWND__jjl@16|the About box's dialog procedure"
  "instancing_demo.exe|__ZL16renderThreadProcPv@4|the render thread's entry point"
  "qnRendererOpenGL.qnp|_createPlugin|the renderer plug-in's factory"
  "qnImageLoaderFreeImage.qnp|_createPlugin|the image-loader plug-in's factory"
  "test_stack_alignment.exe|__ZN12_GLOBAL__N_114_sseWindowProcEP6HWND__jjl@16|the test's window procedure"
  "test_stack_alignment.exe|__ZN12_GLOBAL__N_115_sseThreadEntryEPv@4|the test's thread entry point"
  "test_stack_alignment.exe|__ZN12_GLOBAL__N_111_sseOnStackEPNS_9SseResultE|the test's SSE code on stack data"
)

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
checked=0
for check in "${checks[@]}"; do
  IFS='|' read -r file symbol why <<<"$check"
  if [ ! -f "$bin/$file" ]; then
    case "$file" in
      test_*) echo "check-stack-alignment: $file not built (i686 tests off): $why not checked" ;;
      *)
        echo "check-stack-alignment: $bin/$file missing" >&2
        fail=1
        ;;
    esac
    continue
  fi
  listing="$tmp/$file.asm"
  [ -f "$listing" ] || "$objdump" -d --no-show-raw-insn "$bin/$file" >"$listing"
  # The function's first eight instructions.
  prologue="$(awk -v want="<$symbol>:" '
    $2 == want { found = 1; n = 0; next }
    found && /^$/ { exit }
    found && n < 8 { print; n++ }
  ' "$listing")"
  if [ -z "$prologue" ]; then
    echo "check-stack-alignment: $file has no function $symbol ($why)" >&2
    fail=1
  elif grep -Eq 'and +\$0xfffffff0,%esp' <<<"$prologue"; then
    checked=$((checked + 1))
  else
    echo "check-stack-alignment: $file: $why ($symbol) does not realign the stack:" >&2
    sed 's/^/    /' <<<"$prologue" >&2
    fail=1
  fi
done
[ "$fail" = 0 ] || exit 1
echo "check-stack-alignment: $checked functions realign the stack in their prologue"
