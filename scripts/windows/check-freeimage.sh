#!/usr/bin/env bash
# Proves the cached Windows FreeImage and libsquish build works: builds it if
# needed, links freeimage_smoke.cpp and squish_smoke.cpp against it (static
# runtime, no DLLs beside it), and for x86_64 runs it under wine64 in a private
# Wine prefix on sample images that Debian's Linux FreeImage writes on the
# spot. i686 programs cannot run on these machines (the kernel here cannot
# execute 32-bit code), so for i686 the program is linked and its format
# checked, not run.
#
#   scripts/windows/check-freeimage.sh [x86_64|i686|all]   (default: all)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="${QN_FREEIMAGE_CHECK_DIR:-$repo/build-windows/freeimage-check}"
case "${1:-all}" in
  all) arches=(x86_64 i686) ;;
  x86_64 | i686) arches=("$1") ;;
  *)
    echo "usage: $0 [x86_64|i686|all]" >&2
    exit 2
    ;;
esac

log() { echo "check-freeimage: $*" >&2; }

mkdir -p "$out/images"
log "writing sample images with Debian's FreeImage"
g++ -O1 -o "$out/freeimage_smoke_images" "$here/freeimage_smoke_images.cpp" -lfreeimage
"$out/freeimage_smoke_images" "$out/images"

for arch in "${arches[@]}"; do
  start=$(date +%s)
  prefix=$(bash "$here/build-freeimage.sh" "$arch" | tail -n 1)
  built=$(date +%s)
  exe="$out/$arch/freeimage_smoke.exe"
  mkdir -p "$out/$arch"
  # The flags a consumer needs: FREEIMAGE_LIB, and the libraries in this order.
  "$arch-w64-mingw32-g++-posix" -O2 -Wall -DFREEIMAGE_LIB -I"$prefix/include" -o "$exe" "$here/freeimage_smoke.cpp" \
    "$here/squish_smoke.cpp" -L"$prefix/lib" -lfreeimage -ltiff -lpng -ljpeg -lz -lsquish \
    -static -static-libgcc -static-libstdc++
  kind=$(file -b "$exe")
  case "$arch" in
    x86_64) want="PE32+ executable (console) x86-64" ;;
    i686) want="PE32 executable (console) Intel 80386" ;;
  esac
  if [[ "$kind" != "$want"* ]]; then
    log "$exe is '$kind', expected '$want'"
    exit 1
  fi
  # A static build must not need anything but Windows' own DLLs.
  dlls=$("$arch-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u | tr '\n' ' ')
  if grep -qiE 'libstdc|libgcc|libwinpthread|libgomp|zlib1|libpng|libjpeg|libtiff|freeimage|squish' <<<"$dlls"; then
    log "$exe needs DLLs that are not part of Windows: $dlls"
    exit 1
  fi
  log "$arch: library ready after $((built - start)) s; $exe: $kind; imports $dlls"
done

for arch in "${arches[@]}"; do
  [ "$arch" = x86_64 ] || continue
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  WINEPREFIX=$(mktemp -d /tmp/qn-wine-freeimage.XXXXXX)
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # One wineserver for the whole run instead of one per program start.
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  wineserver -p
  log "preparing a private Wine prefix"
  "$wine64" wineboot -i >/dev/null 2>&1
  log "running freeimage_smoke.exe under wine64"
  # Relative paths: the program runs in the image folder (Wine's drive Z:).
  status=0
  # Windows' C runtime ends lines with CR LF.
  (cd "$out/images" && "$wine64" "$out/x86_64/freeimage_smoke.exe" .) 2>&1 | tr -d '\r' >"$out/x86_64/smoke.log" ||
    status=$?
  cat "$out/x86_64/smoke.log"
  if [ "$status" -ne 0 ] || [ -z "$(tail -n 1 "$out/x86_64/smoke.log" | grep -E '^[0-9]+ passed, 0 failed$')" ]; then
    log "freeimage_smoke.exe failed (exit $status)"
    exit 1
  fi
done
for arch in "${arches[@]}"; do
  [ "$arch" = i686 ] && log "i686: linked and checked as PE32; not run (32-bit code cannot execute on this machine)"
done
exit 0
