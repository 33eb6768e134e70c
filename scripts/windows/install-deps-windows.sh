#!/usr/bin/env bash
# Installs what a Windows cross build and its Wine test run need, and makes
# Debian's source packages reachable (apt-get source needs a deb-src entry for
# the archive and suite the binary packages come from).
# Non-interactive; safe to run any number of times. Needs root (or sudo).
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  libz-mingw-w64-dev nasm cmake dpkg-dev
  wine wine64
  # Wine's X11 driver loads these at run time; Debian only recommends them.
  libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1
  libxinerama1 libxxf86vm1 libxfixes3
  xvfb xauth xdotool
)

# shellcheck source=../lib/apt.sh
source "$(dirname "$0")/../lib/apt.sh"

our_src=/etc/apt/sources.list.d/quarnel-deb-src.sources
our_list=/etc/apt/sources.list.d/quarnel-deb-src.list

# Prints "uri suite component" for every configured index of the given kind
# (Packages for deb, Sources for deb-src), whatever file format declared it.
_targets() {
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' "Identifier: $1" |
    sed 's|/* | |' | sort -u
}

# True when some Debian binary index has no matching source index.
_deb_src_missing() {
  local missing
  missing=$(comm -23 <(_targets Packages | grep -i debian || true) <(_targets Sources))
  [ -n "$missing" ]
}

# Copies every enabled Debian "deb" entry as a "deb-src" entry with the same
# URIs, suites, components and options (Signed-By must match, or apt refuses
# the pair), into files of our own so the machine's files stay untouched.
_enable_deb_src() {
  local tmp
  tmp=$(mktemp -d)
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$our_src" ] && continue
    awk '
      function flush() {
        if (n && types ~ /(^|[ \t])deb([ \t]|$)/ && types !~ /deb-src/ && enabled !~ /^[ \t]*no/ && uris ~ /debian/) {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) if (lines[i] !~ /^Types:/ && lines[i] !~ /^#/) print lines[i]
          print ""
        }
        n = 0; types = ""; enabled = ""; uris = ""
      }
      /^[ \t]*$/ { flush(); next }
      { lines[++n] = $0 }
      /^Types:/ { types = substr($0, 7) }
      /^Enabled:/ { enabled = substr($0, 9) }
      /^URIs:/ { uris = $0 }
      END { flush() }
    ' "$f" >>"$tmp/src"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$f" != "$our_list" ] || continue
    sed -n 's/^[ \t]*deb\([ \t].*debian.*\)$/deb-src\1/p' "$f" >>"$tmp/list"
  done
  shopt -u nullglob
  if [ -s "$tmp/src" ]; then $apt_sudo install -m 644 "$tmp/src" "$our_src"; fi
  if [ -s "$tmp/list" ]; then $apt_sudo install -m 644 "$tmp/list" "$our_list"; fi
  rm -rf "$tmp"
}

# Source records already readable means deb-src is set up and fetched; only
# otherwise is the (slow) comparison of the configured indexes worth it.
need_update=0
have_sources=0
if [ -n "$(apt-cache showsrc freeimage 2>/dev/null)" ]; then have_sources=1; fi
if [ "$have_sources" = 0 ] && _deb_src_missing; then
  echo "install-deps-windows: enabling deb-src entries ($our_src)"
  _enable_deb_src
  need_update=1
fi

# Source indexes are only fetched by an update; without them apt-get source fails.
if [ "$need_update" = 1 ] || [ "$have_sources" = 0 ]; then
  "${APT[@]}" update -qq
fi
apt_install "${packages[@]}"
