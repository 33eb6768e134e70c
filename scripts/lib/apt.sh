# Sourced by the install scripts: one way to install Debian packages.
#   apt_install PACKAGE...
# apt-get itself decides what is missing. On a machine that has everything it
# only reads its database (about a second); on a fresh machine whose package
# lists are empty or stale the first try fails, and one update and a second
# try follow. Packages already installed are left at their version.
# Needs root (or sudo). Non-interactive.

apt_sudo=""
if [ "$(id -u)" -ne 0 ]; then apt_sudo="sudo"; fi
# Other builds on the same machine may hold the dpkg lock for a while.
APT=($apt_sudo apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
export DEBIAN_FRONTEND=noninteractive

apt_install() {
  local args=(install -y -qq --no-install-recommends --no-upgrade "$@")
  if ! "${APT[@]}" "${args[@]}" 2>/dev/null; then
    "${APT[@]}" update -qq
    "${APT[@]}" "${args[@]}"
  fi
}
