#!/usr/bin/env bash
# Builds the packages a user installs (the install rules and CPack settings are packaging/packaging.cmake):
#   scripts/package.sh [linux|windows|all]      (default: all)
#   linux:   builds $QN_PACKAGE_BUILD_DIR (default build-package/; a new one is configured without the tests, an
#            existing one such as build/ keeps its settings, as the tests install nothing), then
#            quarnel_<version>_amd64.deb and quarnel-<version>-linux-x86_64.tar.gz
#   windows: scripts/build-windows.sh (both architectures), then quarnel-<version>-windows-x86_64.zip and
#            quarnel-<version>-windows-i686.zip from build-windows/<arch>
# The packages land in $QN_PACKAGE_DIR (default build-package/packages), replacing those made before for the
# same platform; the script lists them at the end. scripts/tests/test_packages.sh checks them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QN_PACKAGE_BUILD_DIR:-$root/build-package}"
windows="${QN_WINDOWS_BUILD_DIR:-$root/build-windows}"
dist="${QN_PACKAGE_DIR:-$root/build-package/packages}"
what="${1:-all}"
case "$what" in
  linux | windows | all) ;;
  *)
    echo "usage: $0 [linux|windows|all]" >&2
    exit 2
    ;;
esac
start=$SECONDS

# cpack writes the packages into $dist and stages their contents beside them, in a folder it leaves behind.
run_cpack() {
  cpack --config "$1/CPackConfig.cmake" -B "$dist" >"$dist/cpack.log" 2>&1 || {
    cat "$dist/cpack.log" >&2
    echo "package: cpack failed in $1" >&2
    exit 1
  }
  rm -rf "$dist/_CPack_Packages" "$dist/cpack.log"
}

mkdir -p "$dist"

if [ "$what" != windows ]; then
  "$root/scripts/install-deps.sh"
  # dpkg-shlibdeps (dpkg-dev) derives the .deb's dependencies from what its programs link.
  # shellcheck source=lib/apt.sh
  source "$root/scripts/lib/apt.sh"
  apt_install dpkg-dev
  settings=()
  [ -f "$build/CMakeCache.txt" ] || settings=(-DQN_BUILD_TESTS=OFF)
  QN_BUILD_DIR="$build" "$root/scripts/build.sh" "${settings[@]}"
  rm -f "$dist"/*.deb "$dist"/*.tar.gz
  run_cpack "$build"
fi

if [ "$what" != linux ]; then
  QN_WINDOWS_BUILD_DIR="$windows" bash "$root/scripts/build-windows.sh" all
  rm -f "$dist"/*.zip
  for arch in x86_64 i686; do
    run_cpack "$windows/$arch"
  done
fi

echo "package: built in $((SECONDS - start)) s:"
for file in "$dist"/*.deb "$dist"/*.tar.gz "$dist"/*.zip; do
  if [ -f "$file" ]; then echo "  $file ($(stat -c %s "$file") bytes)"; fi
done
