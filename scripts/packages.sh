# Sourced by the build, sanitizer and fuzz scripts.

# ensure_packages CALLER PACKAGE...: installs the Debian packages that are
# missing (as root: apt-get update once per run, then apt-get install -y,
# waiting for the dpkg lock), or stops
# with a message naming them.
ensure_packages() {
  local caller=$1
  shift
  local missing=() package
  if command -v dpkg-query > /dev/null; then
    for package in "$@"; do
      if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$package")
      fi
    done
  fi
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$caller: missing package(s): ${missing[*]}" >&2
    echo "$caller: install them with: apt-get install -y ${missing[*]} (as root), or run this script as root" >&2
    exit 1
  fi
  # Another installer (a second build, the system's own) may hold the dpkg
  # lock for a while: wait for it rather than fail.
  local lock=(-o DPkg::Lock::Timeout=900)
  # The package lists are read once per run: a script that follows another
  # within the hour finds them fresh.
  if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -60 2> /dev/null | head -n 1)" ]; then
    apt-get "${lock[@]}" update
  fi
  DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y "${missing[@]}"
}

# ensure_architecture CALLER ARCH: lets dpkg install packages of the foreign
# architecture ARCH (e.g. i386, for the 32-bit half of wine), as root; the
# package lists are then read again by the next ensure_packages.
ensure_architecture() {
  local caller=$1 arch=$2
  if ! command -v dpkg > /dev/null || [ "$(dpkg --print-architecture)" = "$arch" ] ||
    dpkg --print-foreign-architectures | grep -qx "$arch"; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "$caller: dpkg lacks the $arch architecture; add it with: dpkg --add-architecture $arch (as root)" >&2
    exit 1
  fi
  dpkg --add-architecture "$arch"
  apt-get -o DPkg::Lock::Timeout=900 update
}

# build_jobs: parallel build jobs, the machine's cores but at most 4.
build_jobs() {
  local jobs
  jobs=$(nproc 2> /dev/null || echo 2)
  if ((jobs > 4)); then jobs=4; fi
  echo "$jobs"
}
