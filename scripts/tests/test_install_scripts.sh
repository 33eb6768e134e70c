#!/usr/bin/env bash
# The install scripts on a machine that has none of their packages and whose
# package lists are stale: dpkg-query knows no package, and apt-get can only
# install after an update. Each script must end with an install of its
# packages and exit 0. apt-get, apt-cache, dpkg-query and sudo are stand-ins
# on PATH that record what they were asked and touch nothing on the machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$QN_FAKE_LOG"
for a in "$@"; do
  case "$a" in
    update) touch "$QN_FAKE_LOG.updated"; exit 0 ;;
    install)
      [ -e "$QN_FAKE_LOG.updated" ] && exit 0
      echo "E: Unable to locate package (stale lists)" >&2
      exit 100 ;;
    indextargets) exit 0 ;;
  esac
done
exit 0
FAKE
cat >"$work/bin/apt-cache" <<'FAKE'
#!/bin/sh
# Source records are readable: no deb-src entries need adding.
echo "apt-cache $*" >>"$QN_FAKE_LOG"
[ "$1" = showsrc ] && echo "Package: $2"
exit 0
FAKE
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
echo "dpkg-query: no packages found matching $*" >&2
exit 1
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
chmod +x "$work/bin/"*

failed=0
for script in scripts/install-deps.sh scripts/windows/install-deps-windows.sh; do
  log="$work/$(basename "$script").log"
  rm -f "$log" "$log.updated"
  status=0
  QN_FAKE_LOG="$log" PATH="$work/bin:$PATH" bash "$root/$script" >"$work/out" 2>&1 || status=$?
  last_install=$(grep -E '^apt-get .* install ' "$log" | tail -n 1 || true)
  if [ "$status" != 0 ]; then
    echo "FAIL $script: exit status $status on a machine without its packages"
    sed 's/^/  | /' "$work/out"
    failed=$((failed + 1))
  elif ! grep -q '^apt-get .* update' "$log" || [ -z "$last_install" ]; then
    echo "FAIL $script: no update followed by an install"
    sed 's/^/  | /' "$log"
    failed=$((failed + 1))
  else
    echo "ok   $script: ${last_install:0:100}..."
  fi
done
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" = 0 ]
