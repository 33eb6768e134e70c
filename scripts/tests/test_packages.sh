#!/usr/bin/env bash
# Checks the packages that scripts/package.sh made, in $QN_PACKAGE_DIR (default build-package/packages):
#   - each Windows zip holds exactly the files below, in one folder, and its programs, DLL and plug-ins are
#     Windows programs of the zip's architecture;
#   - the .tar.gz and the .deb hold exactly the files below; the .deb's dependencies name the libraries that
#     the engine, the programs and the plug-ins link (found by dpkg-shlibdeps) and the fonts;
#   - the .deb installs into this machine with apt-get, which resolves its dependencies as `apt install
#     ./file.deb` does, and the installed /usr/bin/instancing_demo runs on a private Xvfb, started in /usr/bin
#     (where no data/ lies), driven by the end-to-end driver's restless user: No to the start-up question, 10
#     rounds of input, QN_RUN_SECONDS (default 5) seconds untouched, then Esc; exit status 0, no live qnKma
#     blocks, both plug-ins started and no warning (a texture missing from data/ shows one). The package is
#     removed again at the end, unless it was installed before.
#   scripts/tests/test_packages.sh [linux|windows|all]      (default: all, as scripts/package.sh)
# Needs root (or sudo) for the install. The driver (test_demo_e2e) comes from the Linux build $QN_BUILD_DIR
# (default build/), and is built there when it is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dist="${QN_PACKAGE_DIR:-$root/build-package/packages}"
what="${1:-all}"
case "$what" in
  linux | windows | all) ;;
  *)
    echo "usage: $0 [linux|windows|all]" >&2
    exit 2
    ;;
esac

programs=(instancing_demo instancing_demo_c2 instancing_demo_c3 instancing_demo_c4 instancing_demo_c5
  instancing_demo_c6 instancing_demo_c7)
data=(data/pwave.jpg data/rock019.jpg data/rock029.jpg data/skybox/back.jpg data/skybox/bottom.jpg
  data/skybox/front.jpg data/skybox/left.jpg data/skybox/right.jpg data/skybox/top.jpg)
plugins=(qnImageLoaderFreeImage.qnp qnRendererOpenGL.qnp)
licenses=(FreeImage gcc-runtime libjpeg-turbo libpng libsquish libtiff mingw-w64-runtime zlib)

# shellcheck source=../lib/apt.sh
source "$root/scripts/lib/apt.sh"
apt_install unzip file xvfb xauth x11-utils

fail=0
problem() {
  echo "test-packages: $*" >&2
  fail=1
}

# The one file matching a pattern in $dist.
only_file() {
  # shellcheck disable=SC2206 # the pattern is meant to expand
  local matches=("$dist"/$1)
  if [ "${#matches[@]}" -ne 1 ] || [ ! -f "${matches[0]}" ]; then
    echo "test-packages: expected one $1 in $dist, found: ${matches[*]}" >&2
    exit 1
  fi
  echo "${matches[0]}"
}

# Compares a package's file list (directories left out) with the expected one, both given one per line.
same_files() {
  local what="$1" listed="$2" expected="$3" difference
  difference="$(diff <(grep -v '/$' <<<"$expected" | sort) <(grep -v '/$' <<<"$listed" | sort) || true)"
  if [ -n "$difference" ]; then
    problem "$what: file list differs from the expected one (< missing, > unexpected):"
    sed 's/^/  /' <<<"$difference" >&2
  else
    echo "test-packages: $what: the expected $(grep -vc '/$' <<<"$expected") files"
  fi
}

# --- Windows zips ---------------------------------------------------------------------------------------------
for arch in x86_64 i686; do
  [ "$what" != linux ] || break
  zip="$(only_file "quarnel-*-windows-$arch.zip")"
  top="$(basename "$zip" .zip)"
  expected=(Quarnel_Main.dll "${plugins[@]}" "${programs[@]/%/.exe}" "${data[@]}" README.txt)
  for name in "${licenses[@]}"; do expected+=("licenses/$name.txt"); done
  same_files "$(basename "$zip")" "$(unzip -Z1 "$zip")" "$(printf "$top/%s\n" "${expected[@]}")"
  case "$arch" in
    x86_64) format="PE32\\+ executable .* x86-64" label="a 64-bit Windows file (PE32+, x86-64)" ;;
    i686) format="PE32 executable .* Intel 80386" label="a 32-bit Windows file (PE32, i386)" ;;
  esac
  while read -r entry; do
    kind="$(unzip -p "$zip" "$entry" | file -b -)"
    grep -Eq "^$format" <<<"$kind" || problem "$(basename "$zip"): $entry is not $label: $kind"
  done < <(unzip -Z1 "$zip" | grep -E '\.(exe|dll|qnp)$')
done

# --- Linux .tar.gz and .deb -------------------------------------------------------------------------------------
if [ "$what" = windows ]; then
  [ "$fail" = 0 ] || exit 1
  echo "test-packages: the Windows packages are as expected"
  exit 0
fi
linux_files="$(printf '%s\n' "${programs[@]/#/bin/}" "${programs[@]/#/lib/quarnel/}" lib/quarnel/libQuarnel_Main.so \
  "${plugins[@]/#/lib/quarnel/}" "${data[@]/#/lib/quarnel/}")"
tgz="$(only_file "quarnel-*-linux-x86_64.tar.gz")"
top="$(basename "$tgz" .tar.gz)"
same_files "$(basename "$tgz")" "$(tar -tzf "$tgz")" "$(sed "s|^|$top/|" <<<"$linux_files")"

deb="$(only_file "quarnel_*_amd64.deb")"
same_files "$(basename "$deb")" "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||')" \
  "$(sed 's|^|usr/|' <<<"$linux_files")"
depends="$(dpkg-deb -f "$deb" Depends)"
depends_names="$(tr ',|' '\n' <<<"$depends" | awk '{print $1}')"
# libfreeimage3 and libsquish0 come from the image loader, libGLU from the renderer, libX11 and fontconfig
# from the engine (the Linux port), libstdc++ from everything.
for package in fonts-dejavu-core libfreeimage3 libsquish0 libglu1-mesa libx11-6 libfontconfig1 libstdc++6; do
  grep -Fqx "$package" <<<"$depends_names" || problem "$(basename "$deb"): Depends lacks $package: $depends"
done

[ "$fail" = 0 ] || exit 1

# --- the .deb installed, its demo run -------------------------------------------------------------------------
if dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q 'ok installed'; then
  echo "test-packages: quarnel was installed before this check: it is replaced and stays installed"
else
  trap '"${APT[@]}" purge -y -qq quarnel >/dev/null && echo "test-packages: quarnel removed again"' EXIT
fi
"${APT[@]}" install -y -qq --reinstall --no-install-recommends "$(realpath "$deb")" >/dev/null
echo "test-packages: $(dpkg-query -W -f='${Package} ${Version}' quarnel) installed"

# shellcheck source=../lib/e2e_driver.sh
source "$root/scripts/lib/e2e_driver.sh"
driver="$(e2e_driver "${QN_BUILD_DIR:-$root/build}")"
saved="$(mktemp -d)"
log="$saved/installed_RestlessUserThenEsc.log"
# The driver starts the demo from the folder the program lies in (/usr/bin, without data/): the textures are
# found only because the launcher changes to the installed folder.
if env -u QN_PLUGIN_PATH -u LD_LIBRARY_PATH -u DISPLAY QN_E2E_COMMAND=/usr/bin/instancing_demo QN_E2E_DIR=/usr/bin \
  QN_E2E_ROUNDS=10 QN_E2E_IDLE_SECONDS="${QN_RUN_SECONDS:-5}" QN_E2E_SAVE="$saved/installed" \
  "$root/scripts/with-display.sh" "$driver" --gtest_filter=DemoE2E.RestlessUserThenEsc; then
  grep -q 'qnImageLoaderFreeImage INFO: startup() ok\.' "$log" || problem "the image-loader plug-in did not start"
  grep -q 'qnRendererOpenGL INFO: OpenGL version' "$log" || problem "the renderer plug-in did not start"
  grep -Eq '^\[(WARNING|ERROR)\]' "$log" && problem "the installed demo warned"
  [ "$fail" = 0 ] || sed 's/^/  demo: /' "$log" >&2
else
  fail=1 # the driver said why and showed the demo's output
fi
rm -rf "$saved"
[ "$fail" = 0 ] || exit 1
echo "test-packages: the installed instancing_demo ran and ended cleanly"
