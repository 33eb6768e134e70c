#!/usr/bin/env bash
# An emulated 32-bit PC for the i686 Windows programs: these machines' kernel
# cannot execute 32-bit x86 code, and 32-bit Wine under qemu-user falls over
# once two threads run, so the programs run in a Debian i386 guest with
# 32-bit Wine, Xvfb and Mesa, under qemu-system-i386 (TCG: there is no KVM).
#
#   i686-pc.sh image
#       Builds the guest once (printing its folder): a Debian root file system
#       made with debootstrap from the archive this machine's apt uses, its
#       i386 kernel, and a small busybox initramfs. The first boot finishes
#       debootstrap inside the guest and makes the Wine prefix. Kept under
#       QN_I686_PC_CACHE (~/.cache/quarnel-i686-pc), keyed by package versions.
#   i686-pc.sh run [--timeout SECONDS] IN_DIR OUT_DIR COMMAND...
#       Boots the guest (its disk as a throw-away snapshot), with IN_DIR on a
#       disk image mounted at /job, OUT_DIR shared at /out, and runs COMMAND
#       there (as root, cwd /job, through bash -c "$*", with DISPLAY unset).
#       COMMAND's output goes to OUT_DIR/command.log, its exit status to
#       OUT_DIR/status; the guest's console to OUT_DIR/console.log. Exits with
#       COMMAND's status, or 124 when the guest did not finish in time.
#
# PE programs run from a 9p share load wrongly in the guest, so programs come
# in on a disk image; only results go out through the share.
# Needs root (it installs qemu-system-x86, debootstrap, cpio, e2fsprogs and kmod
# through scripts/lib/apt.sh, and adds the i386 architecture to dpkg so that
# apt-get download can fetch the guest's kernel and busybox).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cache="${QN_I686_PC_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarnel-i686-pc}"
# Bumped whenever the way the guest is made changes (a new key, a new image).
recipe=1
# The guest's packages beyond debootstrap's minimal base: 32-bit Wine, an X
# server with Mesa's software GL, input and screenshots for the demo's
# end-to-end run, and CTest for the test suites.
guest_packages=(
  wine wine32 libwine
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
  libgl1 libglx-mesa0 libgl1-mesa-dri libglu1-mesa
  cmake procps
)
# Kernel modules the initramfs loads (with what they need) to reach the disks
# and the share; Debian's i386 kernel builds these as modules.
initramfs_modules=(virtio_pci virtio_blk crc32c_generic ext4 9pnet_virtio 9p)
# The emulated processor: TCG's "max" without SMAP (with it the kernel oopses
# on 32-bit Wine's iret path) and without AVX2. qemu 7.2, the first release to
# emulate AVX2, decodes a gather whose index field names ymm4/xmm4 as one
# without an index register, so every lane reads a wrong address; Mesa's
# llvmpipe fetches texels with such gathers and the process died with SIGSEGV
# (scripts/windows/probes/README.md). Without AVX2 llvmpipe uses no gathers.
# QN_I686_PC_CPU overrides it (not part of the guest's cache key).
cpu="${QN_I686_PC_CPU:-max,-smap,-avx2}"
# shellcheck disable=SC2054 # the commas belong to qemu options
qemu_args=(-accel tcg,thread=multi -cpu "$cpu" -smp 2 -m 3072 -nographic -nic none -no-reboot)
# Real-time bounds: the first boot (debootstrap's second stage, wineboot).
first_boot_timeout="${QN_I686_PC_FIRST_BOOT_TIMEOUT:-5400}"

say() { echo "i686-pc: $*" >&2; }
die() {
  say "$*"
  exit 1
}

_host_packages() {
  if ! command -v qemu-system-i386 >/dev/null || ! command -v debootstrap >/dev/null ||
    ! command -v cpio >/dev/null || ! command -v mke2fs >/dev/null || ! command -v depmod >/dev/null; then
    # shellcheck source=../lib/apt.sh
    source "$root/scripts/lib/apt.sh"
    apt_install qemu-system-x86 debootstrap cpio e2fsprogs kmod
  fi
}

# The Debian archive and suite this machine's apt uses for its main packages.
_mirror() {
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' "Identifier: Packages" |
    awk -v suite="$1" '$2 == suite && $3 == "main" { print $1; exit }'
}

# The candidate version of an i386 package; makes the i386 package lists
# available first.
_i386_version() {
  apt-cache policy "$1:i386" 2>/dev/null | awk '/Candidate:/ { print $2 }'
}

_ensure_i386_lists() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  local v
  v="$(_i386_version busybox-static)"
  if [ -z "$v" ] || [ "$v" = "(none)" ]; then
    apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3 update -qq
  fi
}

# The kernel package behind Debian's linux-image-686-pae meta-package.
_kernel_package() {
  apt-cache depends "linux-image-686-pae:i386" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { sub(/:i386$/, "", $2); print $2; exit }'
}

# Prints the guest's folder for the current package versions.
_guest_dir() {
  local kernel key
  kernel="$(_kernel_package)"
  [ -n "$kernel" ] || die "no linux-image-686-pae:i386 in the package lists"
  # One apt-cache call: each one takes seconds on a busy machine.
  local versions
  versions="$(apt-cache policy "$kernel:i386" busybox-static:i386 wine32:i386 libwine:i386 libgl1-mesa-dri:i386 \
    xvfb:i386 2>/dev/null | awk '/^[^ ]/ { p = $1; sub(/:i386:$/, "", p) } /Candidate:/ { print p, $2 }')"
  key="$(
    echo "recipe $recipe suite $suite"
    echo "${guest_packages[*]} | ${initramfs_modules[*]}"
    echo "$versions"
  )"
  echo "$cache/$suite-$(awk -v p="$kernel" '$1 == p { print $2 }' <<<"$versions" | tr '+~:' '---')-$(sha256sum <<<"$key" | cut -c1-12)"
}

# --- building the guest ---------------------------------------------------------

# The initramfs: busybox, the modules listed above (and what they depend on,
# in load order), and an init that mounts /dev/vda as the root, /dev/vdb (the
# job disk) at /job and hands over to the job's guest.sh as PID 1.
_make_initramfs() {
  local work="$1" kernel_tree="$2" busybox_tree="$3" out="$4"
  local kver ird="$work/initramfs"
  kver="$(ls "$kernel_tree/lib/modules")"
  # The package leaves modules.dep to depmod at installation.
  depmod -b "$kernel_tree" "$kver"
  mkdir -p "$ird"/{bin,dev,proc,sys,newroot,modules}
  cp "$busybox_tree/bin/busybox" "$ird/bin/busybox"
  local dep="$kernel_tree/lib/modules/$kver/modules.dep" order=() seen=" "
  _add_module() {
    local name="$1" path deps d
    path="$(awk -F: -v n="$name" '{ f = $1; sub(/.*\//, "", f); sub(/\.ko(\.[a-z]+)?$/, "", f); gsub(/-/, "_", f);
             if (f == n) { print $1; exit } }' "$dep")"
    if [ -z "$path" ]; then
      grep -q "/$name.ko" "$kernel_tree/lib/modules/$kver/modules.builtin" ||
        grep -q "/${name//_/-}.ko" "$kernel_tree/lib/modules/$kver/modules.builtin" ||
        die "kernel module $name is neither built in nor a module"
      return 0
    fi
    case "$seen" in *" $path "*) return 0 ;; esac
    seen="$seen$path "
    deps="$(awk -F': *' -v p="$path" '$1 == p { print $2 }' "$dep")"
    for d in $deps; do
      d="${d##*/}"
      d="${d%%.ko*}"
      _add_module "${d//-/_}"
    done
    order+=("$path")
  }
  local m
  for m in "${initramfs_modules[@]}"; do _add_module "$m"; done
  : >"$ird/modules/order"
  for m in "${order[@]}"; do
    local name="${m##*/}"
    name="${name%%.ko*}"
    case "$m" in
      *.xz) xz -dc "$kernel_tree/lib/modules/$kver/$m" >"$ird/modules/$name.ko" ;;
      *.zst) zstd -qdc "$kernel_tree/lib/modules/$kver/$m" >"$ird/modules/$name.ko" ;;
      *) cp "$kernel_tree/lib/modules/$kver/$m" "$ird/modules/$name.ko" ;;
    esac
    echo "$name" >>"$ird/modules/order"
  done
  cat >"$ird/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules/order); do insmod /modules/$m.ko || echo "initramfs: insmod $m failed"; done
for _ in $(seq 1 100); do [ -b /dev/vda ] && [ -b /dev/vdb ] && break; sleep 0.1; done
mount -t ext4 -o rw /dev/vda /newroot || { echo "initramfs: cannot mount the root"; poweroff -f; }
mkdir -p /newroot/job
mount -t ext4 -o rw /dev/vdb /newroot/job || { echo "initramfs: cannot mount the job disk"; poweroff -f; }
umount /proc /sys
mount --move /dev /newroot/dev
exec switch_root /newroot /bin/sh /job/guest.sh
EOF
  chmod +x "$ird/init"
  (cd "$ird" && find . | cpio -o -H newc --quiet | gzip -1) >"$out"
}

# Makes an ext4 image of a folder (no root needed to read it back, no loop
# device needed to write it): mke2fs -d.
_make_disk() {
  local from="$1" img="$2" size_mb="$3" label="$4"
  rm -f "$img"
  truncate -s "${size_mb}M" "$img"
  mke2fs -q -F -t ext4 -L "$label" -E root_owner=0:0 -d "$from" "$img"
}

# Boots the guest with the job disk made of folder $1 plus the files listed
# in the array job_files (at the disk's top), the share $2, within $3
# seconds; extra qemu arguments after. Returns qemu's status (124: timed out).
job_files=()
_boot() {
  local job="$1" out="$2" seconds="$3" guest="$4"
  shift 4
  local tmp
  tmp="$(mktemp -d)"
  local size f
  size=$(($(du -sm "$job" | cut -f1) * 12 / 10 + 64))
  _make_disk "$job" "$tmp/job.img" "$size" qnjob
  for f in "${job_files[@]}"; do
    debugfs -w -R "write $f $(basename "$f")" "$tmp/job.img" >/dev/null 2>&1 || die "cannot put $f on the job disk"
  done
  local status=0
  timeout --kill-after=30 "$seconds" qemu-system-i386 "${qemu_args[@]}" \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "console=ttyS0 loglevel=4 panic=1 rw" \
    -drive "file=$guest/rootfs.img,format=raw,if=virtio,cache=unsafe" \
    -drive "file=$tmp/job.img,format=raw,if=virtio,cache=unsafe" \
    -virtfs "local,path=$out,mount_tag=qnout,security_model=none,id=qnout" \
    "$@" </dev/null >>"$out/console.log" 2>&1 || status=$?
  rm -rf "$tmp"
  return "$status"
}

# What every job's guest.sh starts with: the file systems a Debian system
# expects, and the share.
_guest_preamble() {
  cat <<'EOF'
#!/bin/sh
# PID 1 in the guest: whatever happens, the guest powers off at the end.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
off() { sync; echo o >/proc/sysrq-trigger; sleep 30; }
mount -t proc proc /proc 2>/dev/null
mount -t sysfs sys /sys 2>/dev/null
mkdir -p /dev/pts /dev/shm /out
mount -t devpts devpts /dev/pts 2>/dev/null
# What udev would add to /dev: bash's process substitution needs /dev/fd.
[ -e /dev/fd ] || ln -s /proc/self/fd /dev/fd
for n in 0:stdin 1:stdout 2:stderr; do [ -e "/dev/${n#*:}" ] || ln -s "/proc/self/fd/${n%%:*}" "/dev/${n#*:}"; done
mount -t tmpfs tmpfs /dev/shm 2>/dev/null
mount -t tmpfs tmpfs /tmp 2>/dev/null
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 qnout /out || { echo "guest: no share"; off; }
echo 1 >/proc/sys/kernel/sysrq
hostname qn-i686
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=/root/.wine
EOF
}

build_image() {
  _host_packages
  _ensure_i386_lists
  local dir
  dir="$(_guest_dir)"
  if [ -f "$dir/ready" ]; then
    echo "$dir"
    return 0
  fi
  local mirror
  mirror="$(_mirror "$suite")"
  [ -n "$mirror" ] || die "no Debian archive for $suite main in this machine's apt configuration"
  mkdir -p "$cache"
  exec 8>"$cache/build.lock"
  flock 8
  if [ -f "$dir/ready" ]; then
    echo "$dir"
    return 0
  fi
  local t0 work
  t0=$(date +%s)
  work="$dir.build"
  # The first stage's image is kept until the guest is ready, so that a
  # failed first boot starts again from it rather than from the download.
  if [ ! -f "$work/stage1.img" ]; then
    rm -rf "$work"
    mkdir -p "$work/debs"
    say "building the guest in $work from $mirror ($suite)"
    local kernel
    kernel="$(_kernel_package)"
    (cd "$work/debs" && apt-get download -q "$kernel:i386" "busybox-static:i386" >/dev/null)
    dpkg-deb -x "$work"/debs/linux-image-*.deb "$work/kernel"
    dpkg-deb -x "$work"/debs/busybox-static_*.deb "$work/busybox"
    cp "$work"/kernel/boot/vmlinuz-* "$work/vmlinuz"
    _make_initramfs "$work" "$work/kernel" "$work/busybox" "$work/initrd.img"
    say "kernel $(basename "$work"/kernel/boot/vmlinuz-*), initramfs $(du -h "$work/initrd.img" | cut -f1)"

    local includes
    includes="$(
      IFS=,
      echo "${guest_packages[*]}"
    )"
    debootstrap --foreign --arch=i386 --variant=minbase --include="$includes" \
      "$suite" "$work/rootfs" "$mirror" >"$work/debootstrap.log" 2>&1 ||
      die "debootstrap failed: $(tail -n 5 "$work/debootstrap.log")"
    # Where it cannot mount /proc (in a container), debootstrap links the
    # target's /proc to the host's, a loop once the guest boots from it.
    if [ -L "$work/rootfs/proc" ]; then
      rm "$work/rootfs/proc"
      mkdir "$work/rootfs/proc"
    fi
    say "first stage done in $(($(date +%s) - t0)) s ($(du -sh "$work/rootfs" | cut -f1))"
    _make_disk "$work/rootfs" "$work/stage1.tmp" 6144 qnroot
    mv "$work/stage1.tmp" "$work/stage1.img"
    rm -rf "$work/rootfs" "$work/kernel" "$work/busybox"
    say "root image made at $(($(date +%s) - t0)) s"
  fi
  cp --sparse=always "$work/stage1.img" "$work/rootfs.img"

  # The first boot: debootstrap's second stage, then Wine's prefix. The
  # second stage unmounts /proc on its way out, and Wine needs it.
  local job out
  job="$(mktemp -d)"
  out="$work/first-boot"
  rm -rf "$out"
  mkdir -p "$out"
  {
    _guest_preamble
    cat <<'EOF'
t0=$(date +%s)
echo "guest: second stage"
/debootstrap/debootstrap --second-stage >/out/second-stage.log 2>&1
echo $? >/out/second-stage.status
mount -t proc proc /proc 2>/dev/null
mountpoint -q /dev/pts || mount -t devpts devpts /dev/pts
echo "guest: second stage ended ($(cat /out/second-stage.status)) after $(($(date +%s) - t0)) s"
t1=$(date +%s)
timeout 2400 wineboot -i >/out/wineboot.log 2>&1
echo $? >/out/wineboot.status
timeout 600 wineserver -w
# wineboot may exit non-zero here (no display) once it has made the prefix:
# the registry files say whether it did.
if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ]; then echo 0; else echo 1; fi >/out/wineprefix.status
echo "guest: wineboot ended ($(cat /out/wineboot.status)) after $(($(date +%s) - t1)) s"
dpkg -l >/out/packages.txt 2>&1
off
EOF
  } >"$job/guest.sh"
  local status=0
  _boot "$job" "$out" "$first_boot_timeout" "$work" || status=$?
  rm -rf "$job"
  [ "$status" = 0 ] || die "the first boot ended with $status (console: $out/console.log)"
  [ "$(cat "$out/second-stage.status" 2>/dev/null)" = 0 ] ||
    die "debootstrap's second stage failed: $(tail -n 5 "$out/second-stage.log" 2>/dev/null)"
  [ "$(cat "$out/wineprefix.status" 2>/dev/null)" = 0 ] ||
    die "wineboot -i made no Wine prefix (status $(cat "$out/wineboot.status" 2>/dev/null)): $(tail -n 5 "$out/wineboot.log" 2>/dev/null)"
  rm -rf "$dir"
  rm -f "$work/stage1.img"
  mv "$work" "$dir"
  echo "built in $(($(date +%s) - t0)) s" >"$dir/ready"
  say "guest ready in $dir after $(($(date +%s) - t0)) s"
  echo "$dir"
}

run_job() {
  local seconds=3600
  if [ "${1:-}" = "--timeout" ]; then
    seconds="$2"
    shift 2
  fi
  [ $# -ge 3 ] || die "usage: $0 run [--timeout SECONDS] IN_DIR OUT_DIR COMMAND..."
  local in="$1" out="$2"
  shift 2
  [ -d "$in" ] || die "no folder $in"
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  local guest
  guest="$(build_image)"
  local job
  job="$(mktemp -d)"
  printf '%s\n' "$*" >"$job/command.sh"
  {
    _guest_preamble
    cat <<'EOF'
echo "guest: up after $(cut -d' ' -f1 /proc/uptime) s"
cd /job
bash /job/command.sh >/out/command.log 2>&1 </dev/null
echo $? >/out/status
echo "guest: command ended with $(cat /out/status) after $(cut -d' ' -f1 /proc/uptime) s"
off
EOF
  } >"$job/guest.sh"
  rm -f "$out/status"
  : >"$out/console.log"
  local t0 status=0
  t0=$(date +%s)
  job_files=("$job/guest.sh" "$job/command.sh")
  _boot "$in" "$out" "$seconds" "$guest" -snapshot || status=$?
  rm -rf "$job"
  say "guest ran $(($(date +%s) - t0)) s (qemu status $status)"
  if [ ! -f "$out/status" ]; then
    say "the command did not finish (console: $out/console.log)"
    [ "$status" = 124 ] && return 124
    return 1
  fi
  return "$(cat "$out/status")"
}

suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
case "${1:-}" in
  image) build_image ;;
  run)
    shift
    run_job "$@"
    ;;
  *) die "usage: $0 image | run [--timeout SECONDS] IN_DIR OUT_DIR COMMAND..." ;;
esac
