#!/usr/bin/env bash
# Builds the Debian packages with dpkg-deb into build-deb/:
# velmor_VERSION_amd64.deb (build/velmor64 as /usr/games/velmor) and
# velmor_VERSION_i386.deb (build/velmor32, the same file for i386 machines),
# each with the manual page velmor(6), the README, the copyright file and
# the changelog; then runs lintian on them and prints its report (the
# packages override its tag for a statically linked program: they ship the
# static program as the project builds and tests it). Builds the
# programs first when they are missing. Fails when lintian reports an error.
#
#     bash scripts/package-deb.sh [amd64] [i386]      (default: both)
#
# VELMOR_MAINTAINER sets the Maintainer field.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages package-deb.sh binutils lintian man-db

architectures=("$@")
((${#architectures[@]})) || architectures=(amd64 i386)
[ -x build/velmor64 ] && [ -x build/velmor32 ] || bash scripts/build.sh

version=$(build/velmor64 --version | sed -n 's/^Velmor //p')
[ -n "$version" ] || { echo "package-deb.sh: no version from build/velmor64 --version" >&2; exit 1; }
maintainer=${VELMOR_MAINTAINER:-Velmor maintainers <velmor@example.org>}
# Dates (in the files and of the files) from the last commit, so that a
# rebuild of one commit gives the same packages.
epoch=$(git log -1 --format=%ct 2> /dev/null || date +%s)
export SOURCE_DATE_EPOCH=$epoch

# package ARCH PROGRAM: stages and builds one package; prints its file name.
package() {
  local arch=$1 program=$2
  local root="build-deb/velmor_${version}_$arch"
  local doc="$root/usr/share/doc/velmor"
  rm -rf "$root"
  mkdir -p "$root/DEBIAN" "$root/usr/games" "$root/usr/share/man/man6" "$doc" \
    "$root/usr/share/lintian/overrides"
  install -m 0755 "$program" "$root/usr/games/velmor"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/games/velmor"
  sed "s/@VERSION@/$version/; s/@DATE@/$(date -u -d "@$epoch" +%Y-%m-%d)/" man/velmor.6 |
    gzip -9n > "$root/usr/share/man/man6/velmor.6.gz"
  gzip -9n < README.md > "$doc/README.md.gz"
  cat > "$doc/copyright" << COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: velmor
Upstream-Contact: $maintainer

Files: *
Copyright: $(date -u -d "@$epoch" +%Y) Pennick
License: GPL-3+
Comment: SPDX-License-Identifier: GPL-3.0-or-later

License: GPL-3+
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 You should have received a copy of the GNU General Public License
 along with this program.  If not, see <https://www.gnu.org/licenses/>.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".
COPYRIGHT
  {
    echo "velmor ($version) unstable; urgency=medium"
    echo
    echo "  * Packaged: /usr/games/velmor with its manual page velmor(6)."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$epoch")"
  } | gzip -9n > "$doc/changelog.gz"
  # The package ships the project's program as it is built and tested: one
  # static file that runs on any machine of its architecture.
  echo "velmor: statically-linked-binary [usr/games/velmor]" > "$root/usr/share/lintian/overrides/velmor"
  chmod 0644 "$root/usr/share/man/man6/velmor.6.gz" "$doc"/* "$root/usr/share/lintian/overrides/velmor"
  (cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  cat > "$root/DEBIAN/control" << CONTROL
Package: velmor
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Section: games
Priority: optional
Description: UCI chess engine for standard chess and Chess960
 Velmor is a chess engine that plays standard chess and Chess960 (Fischer
 random chess). It speaks the Universal Chess Interface (UCI) on standard
 input and output, so chess GUIs and match runners (pychess, cutechess,
 Arena and others) can register it as an engine. It searches on as many
 threads as it is given and answers stop, isready and ponderhit while it
 thinks. Diagnostic modes count the move tree (perft) and run a bench.
CONTROL
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -exec touch -h -d "@$epoch" {} +
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$root" "build-deb/velmor_${version}_$arch.deb" > /dev/null
  echo "build-deb/velmor_${version}_$arch.deb"
}

debs=()
for arch in "${architectures[@]}"; do
  case "$arch" in
    amd64) debs+=("$(package amd64 build/velmor64)") ;;
    i386) debs+=("$(package i386 build/velmor32)") ;;
    *) echo "package-deb.sh: no package for architecture $arch" >&2; exit 2 ;;
  esac
done
ls -l "${debs[@]}"
status=0
for deb in "${debs[@]}"; do
  echo "lintian $deb:"
  report=$(lintian "$deb" 2>&1) || true
  echo "${report:-(no tags)}"
  if grep -q '^E: ' <<< "$report"; then status=1; fi
done
exit $status
