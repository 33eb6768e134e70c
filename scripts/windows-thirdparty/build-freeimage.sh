#!/usr/bin/env bash
# Builds FreeImage and the codec libraries it needs (libjpeg-turbo, libpng,
# libtiff, zlib), and libsquish for DXT blocks, as static MinGW-w64 libraries
# from Debian's own source packages, with Debian's patches applied.
#
#   scripts/windows-thirdparty/build-freeimage.sh [--print-prefix] <i686|x86_64>
#
# The result lands in a cache folder outside the checkout, keyed by the
# architecture and every package version:
#   ${QN_WINDOWS_CACHE:-~/.cache/quarnel-windows}/<arch>-freeimage<v>-jpeg<v>-png<v>-tiff<v>-zlib<v>-squish<v>-r<recipe>/
#     include/          FreeImage.h, jpeglib.h, png.h, tiffio.h, zlib.h, squish.h, ...
#     lib/              libfreeimage.a libtiff.a libpng.a libjpeg.a libz.a libsquish.a
#     freeimage-windows.cmake   imported target FreeImage::FreeImage; SQUISH_INCLUDE_DIR
#                               and SQUISH_LIBRARY
#     link-flags.txt            the same for plain compiler command lines
#     .complete         written last; a prefix without it is never used
# The prefix is printed as the last line of stdout. A second run finds the
# stamp and only prints the prefix; --print-prefix also never builds (it
# fails when the build is missing).
#
# Consumers compile with -DFREEIMAGE_LIB (FreeImage.h then declares plain
# cdecl functions, no dllimport) and must call FreeImage_Initialise(FALSE)
# before use and FreeImage_DeInitialise() after, as no DllMain does it for a
# static library. Link order: -lfreeimage -ltiff -lpng -ljpeg -lz. squish.h
# needs no define; its library is -lsquish.
#
# FreeImage and its codec libraries take many minutes to build. When a
# finished prefix with the same versions of them exists from a recipe whose
# FreeImage part is still what this one builds (see freeimage_recipe), they
# are copied from there and only libsquish is built.
set -euo pipefail

# Bump when the build below changes what lands in the prefix.
recipe=2
# The oldest recipe whose FreeImage and codec libraries are still built
# exactly as below (recipe 1 lacked only libsquish). Set it to the new recipe
# when their build changes.
freeimage_recipe=1

print_only=0
arch=""
for a in "$@"; do
  case "$a" in
    --print-prefix) print_only=1 ;;
    i686 | x86_64) arch="$a" ;;
    *)
      echo "usage: $0 [--print-prefix] <i686|x86_64>" >&2
      exit 2
      ;;
  esac
done
if [ -z "$arch" ]; then
  echo "usage: $0 [--print-prefix] <i686|x86_64>" >&2
  exit 2
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
triplet="$arch-w64-mingw32"
cache="${QN_WINDOWS_CACHE:-$HOME/.cache/quarnel-windows}"
srcdir="$cache/src"
mkdir -p "$srcdir"

log() { echo "build-freeimage[$arch]: $*" >&2; }

if ! command -v "$triplet-g++-posix" >/dev/null || ! command -v nasm >/dev/null ||
  [ -z "$(apt-cache showsrc freeimage 2>/dev/null)" ]; then
  [ "$print_only" = 1 ] && { log "cross compilers or source index missing"; exit 1; }
  bash "$here/../windows/install-deps-windows.sh" >&2
fi

# --- Source packages -------------------------------------------------------
# apt-get source fetches the newest version the indexes list, but a mirror
# may lack the newest upload's files (seen with security updates), so older
# listed versions are tried in turn. A version that failed is not asked for
# again for a day.

_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V -r -u
}

# Unpacks <pkg>=<version> under $srcdir once; prints the source directory.
_fetch() {
  local pkg="$1" ver="$2" plain="${2#*:}" dest tmp
  dest="$srcdir/${pkg}_$plain"
  if [ -f "$dest/.unpacked" ]; then
    echo "$dest"
    return 0
  fi
  if [ -n "$(find "$dest.unavailable" -mmin -1440 2>/dev/null)" ]; then
    return 1
  fi
  [ "$print_only" = 1 ] && return 1
  tmp=$(mktemp -d "$srcdir/.fetch-XXXXXX")
  if (cd "$tmp" && apt-get source -qq "$pkg=$ver") >"$tmp.log" 2>&1; then
    rm -rf "$dest"
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dest"
    touch "$dest/.unpacked"
    rm -rf "$tmp" "$tmp.log" "$dest.unavailable"
    echo "$dest"
    return 0
  fi
  log "source $pkg $ver not available: $(grep -m1 '^E:' "$tmp.log" || tail -n1 "$tmp.log")"
  touch "$dest.unavailable"
  rm -rf "$tmp" "$tmp.log"
  return 1
}

# Sets src_<var> and ver_<var> to the newest version of <pkg> that could be
# fetched.
_resolve() {
  local var="$1" pkg="$2" v dir
  for v in $(_versions "$pkg"); do
    if dir=$(_fetch "$pkg" "$v"); then
      printf -v "src_$var" '%s' "$dir"
      printf -v "ver_$var" '%s' "${v#*:}"
      return 0
    fi
  done
  log "no version of source package $pkg could be fetched"
  exit 1
}

{
  flock 9
  rm -rf "$srcdir"/.fetch-* # left by an interrupted download
  _resolve freeimage freeimage
  _resolve jpeg libjpeg-turbo
  _resolve png libpng1.6
  _resolve tiff tiff
  _resolve squish libsquish
} 9>"$srcdir/.lock"
ver_zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
ver_zlib=${ver_zlib#*:}

freeimage_key="$arch-freeimage$ver_freeimage-jpeg$ver_jpeg-png$ver_png-tiff$ver_tiff-zlib$ver_zlib"
key="$freeimage_key-squish$ver_squish-r$recipe"
prefix="$cache/$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "$print_only" = 1 ]; then
  log "not built yet: $prefix"
  exit 1
fi

# One build per prefix at a time; a run that waited may find it done.
exec 8>"$cache/.lock-$key"
flock 8
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# --- Build -----------------------------------------------------------------
# Everything is built into a staging prefix that is renamed into place only
# after the stamp is written, so an interrupted run leaves nothing that a
# later run could mistake for a finished one.
start=$(date +%s)
work="$cache/build/$key"
stage="$prefix.partial"
rm -rf "$work" "$stage" "$prefix"
mkdir -p "$work" "$stage/include" "$stage/lib"
jobs="${QN_WINDOWS_JOBS:-$(nproc)}"
# CMake takes compiler launchers (ccache) from the environment; one that is
# not installed would fail every configure.
for v in CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER; do
  if [ -n "${!v:-}" ] && ! command -v "${!v}" >/dev/null; then unset "$v"; fi
done

toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet "$stage")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include")

_cmake() { # <name> <source> <target> [options...]
  local name="$1" src="$2" target="$3"
  shift 3
  log "building $name"
  cmake -S "$src" -B "$work/$name" "${common[@]}" "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/$name" -j"$jobs" --target "$target" >>"$work/$name.log" 2>&1 || {
    tail -n 40 "$work/$name.log" >&2
    log "building $name failed; full log: $work/$name.log"
    exit 1
  }
}

# A finished prefix with the same FreeImage part; its squish files, if any,
# are replaced below.
base=""
for ((r = freeimage_recipe; r <= recipe; r++)); do
  for candidate in "$cache/$freeimage_key-r$r" "$cache/$freeimage_key"-squish*-r"$r"; do
    if [ -f "$candidate/.complete" ]; then base="$candidate"; fi
  done
done

if [ -n "$base" ]; then
  log "reusing FreeImage and its codec libraries from $base"
  cp -a "$base/include" "$base/lib" "$stage/"
  rm -f "$stage/include/squish.h" "$stage/lib/libsquish.a"
  freeimage_note="FreeImage and codec libraries copied from $(basename "$base")"
else
  # The import library libz.dll.a sits beside libz.a: name the static one so
  # nothing ends up needing zlib1.dll.
  cp "/usr/$triplet/lib/libz.a" "$stage/lib/"
  cp "/usr/$triplet/include/zlib.h" "/usr/$triplet/include/zconf.h" "$stage/include/"

  # Only the library targets are built (libjpeg-turbo cannot switch off its
  # tools), and the results are copied by hand: the projects' install rules
  # would also install executables and config files naming the staging path.
  _cmake jpeg "$src_jpeg" jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  cp "$work/jpeg/libjpeg.a" "$stage/lib/"
  cp "$src_jpeg/jpeglib.h" "$src_jpeg/jerror.h" "$src_jpeg/jmorecfg.h" "$work/jpeg/jconfig.h" "$stage/include/"

  _cmake png "$src_png" png_static -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  cp "$work/png/libpng16.a" "$stage/lib/libpng.a"
  cp "$src_png/png.h" "$src_png/pngconf.h" "$work/png/pnglibconf.h" "$stage/include/"

  _cmake tiff "$src_tiff" tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dtiff-opengl=OFF \
    -DJPEG_LIBRARY="$stage/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$stage/include"
  cp "$work/tiff/libtiff/libtiff.a" "$stage/lib/"
  for h in tiff.h tiffio.h tiffvers.h tiffconf.h; do
    if [ -f "$work/tiff/libtiff/$h" ]; then cp "$work/tiff/libtiff/$h" "$stage/include/"; else cp "$src_tiff/libtiff/$h" "$stage/include/"; fi
  done
  libs_done=$(date +%s)

  _cmake freeimage "$here/freeimage" freeimage -DFREEIMAGE_SOURCE_DIR="$src_freeimage" -DQN_DEPS_PREFIX="$stage"
  cp "$work/freeimage/libfreeimage.a" "$stage/lib/"
  cp "$src_freeimage/Source/FreeImage.h" "$stage/include/"
  end=$(date +%s)
  freeimage_note="build time: codec libraries $((libs_done - start)) s, FreeImage $((end - libs_done)) s"
fi

# squish's CMake file adds its SSE2 flags only outside Windows, so they are
# given here: x86_64 always has SSE2, while for i686 the portable code keeps
# the library running on any x86 CPU. No OpenMP: it only spreads whole-image
# calls over threads, and would put libgomp into every program.
squish_flags=""
if [ "$arch" = x86_64 ]; then squish_flags="-DSQUISH_USE_SSE=2 -msse2"; fi
squish_start=$(date +%s)
_cmake squish "$src_squish" squish -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=OFF \
  -DBUILD_SQUISH_EXTRA=OFF -DCMAKE_CXX_FLAGS="$squish_flags"
cp "$work/squish/libsquish.a" "$stage/lib/"
cp "$src_squish/squish.h" "$stage/include/"
finish=$(date +%s)

cat >"$stage/freeimage-windows.cmake" <<'EOF'
# Static FreeImage for MinGW-w64 with its codec libraries. Users compile with
# FREEIMAGE_LIB and call FreeImage_Initialise(FALSE) / FreeImage_DeInitialise().
get_filename_component(_qn_fi_prefix "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(FREEIMAGE_INCLUDE_DIR "${_qn_fi_prefix}/include")
set(FREEIMAGE_LIBRARY "${_qn_fi_prefix}/lib/libfreeimage.a" "${_qn_fi_prefix}/lib/libtiff.a"
    "${_qn_fi_prefix}/lib/libpng.a" "${_qn_fi_prefix}/lib/libjpeg.a" "${_qn_fi_prefix}/lib/libz.a")
set(FREEIMAGE_COMPILE_DEFINITIONS FREEIMAGE_LIB)
if(NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage INTERFACE IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${FREEIMAGE_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS FREEIMAGE_LIB
    INTERFACE_LINK_LIBRARIES "${FREEIMAGE_LIBRARY}")
endif()
# libsquish (DXT1/3/5 blocks): squish.h needs no define.
set(SQUISH_INCLUDE_DIR "${_qn_fi_prefix}/include")
set(SQUISH_LIBRARY "${_qn_fi_prefix}/lib/libsquish.a")
unset(_qn_fi_prefix)
EOF
cat >"$stage/link-flags.txt" <<'EOF'
# Relative to this folder; compile with: -DFREEIMAGE_LIB -Iinclude
-Llib -lfreeimage -ltiff -lpng -ljpeg -lz -lsquish
EOF
cat >"$stage/versions.txt" <<EOF
arch $arch
freeimage $ver_freeimage
libjpeg-turbo $ver_jpeg
libpng1.6 $ver_png
tiff $ver_tiff
libz-mingw-w64-dev $ver_zlib
libsquish $ver_squish ${squish_flags:-(no SIMD)}
recipe $recipe
$freeimage_note
build time: libsquish $((finish - squish_start)) s
EOF

date -u +%FT%TZ >"$stage/.complete"
mv "$stage" "$prefix"
rm -rf "$work"
log "done in $((finish - start)) s ($freeimage_note; libsquish $((finish - squish_start)) s)"
echo "$prefix"
