#!/usr/bin/env bash
# Builds the Windows programs on Linux with MinGW-w64:
#   scripts/build-windows.sh [x86_64|i686|all]      (default: all)
# Installs what is missing (cross compilers, Wine, the source packages),
# builds FreeImage and its codecs for each architecture into a cache outside
# the checkout (scripts/windows-thirdparty/build-freeimage.sh; a second run reuses it),
# then configures and builds build-windows/<arch>. Everything a Windows user
# needs lands in build-windows/<arch>/bin.
#
# The x86_64 build includes the tests (QN_WINDOWS_TESTS=OFF leaves them out).
# The i686 build includes them when QN_WINDOWS_I686_TESTS=ON: these machines
# cannot run 32-bit programs, so they run only in an emulated PC
# (scripts/test-windows.sh --i686). The i686 build draws its icons and
# textures with the x86_64 build's generators, so asking for i686 alone
# builds those first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${QN_WINDOWS_BUILD_DIR:-$root/build-windows}"
what="${1:-all}"
case "$what" in
  x86_64) arches=(x86_64) ;;
  i686) arches=(i686) ;;
  all) arches=(x86_64 i686) ;;
  *)
    echo "usage: $0 [x86_64|i686|all]" >&2
    exit 2
    ;;
esac
jobs="${QN_JOBS:-$(nproc)}"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null ||
  ! command -v x86_64-w64-mingw32-windres >/dev/null || ! command -v wine >/dev/null ||
  ! command -v cmake >/dev/null; then
  bash "$root/scripts/windows/install-deps-windows.sh"
fi

# ccache, when present, spares repeated builds most of their compile time.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi

configure_and_build() {
  local arch="$1" tests="$2"
  shift 2
  local prefix
  prefix="$(bash "$root/scripts/windows-thirdparty/build-freeimage.sh" "$arch" | tail -n 1)"
  if [ ! -f "$prefix/include/FreeImage.h" ]; then
    echo "build-windows: no FreeImage for $arch (build-freeimage.sh said: $prefix)" >&2
    exit 1
  fi
  echo "build-windows: $arch with FreeImage from $prefix"
  cmake -S "$root" -B "$out/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE="${QN_BUILD_TYPE:-RelWithDebInfo}" -DQN_BUILD_TESTS="$tests" \
    -DQN_FREEIMAGE_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh" "$@" >/dev/null
  cmake --build "$out/$arch" -j"$jobs" "${targets[@]}"
}

for arch in "${arches[@]}"; do
  targets=()
  if [ "$arch" = x86_64 ]; then
    configure_and_build x86_64 "${QN_WINDOWS_TESTS:-ON}"
  else
    tools="$out/x86_64/bin"
    if [ ! -f "$tools/instancing_demo_datagen.exe" ] || [ ! -f "$tools/instancing_demo_make_icons.exe" ]; then
      targets=(--target instancing_demo_datagen instancing_demo_make_icons qnImageLoaderFreeImage)
      configure_and_build x86_64 "${QN_WINDOWS_TESTS:-ON}"
      targets=()
    fi
    configure_and_build i686 "${QN_WINDOWS_I686_TESTS:-OFF}" -DQN_WINDOWS_TOOLS_DIR="$tools"
  fi
done
