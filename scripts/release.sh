#!/usr/bin/env bash
# Builds the release archives of the committed sources (HEAD, exported into
# build-release/src, so nothing uncommitted or left from other builds gets
# in) into build-release/dist/:
#
#   velmor-VERSION-linux-x86-64.tar.gz    Linux on x86-64 (profile-guided)
#   velmor-VERSION-linux-x86.tar.gz       Linux on i386 with SSE2 (profile-guided)
#   velmor-VERSION-linux-aarch64.tar.gz   Linux on 64-bit ARM (armv8)
#   velmor-VERSION-linux-armhf.tar.gz     Linux on 32-bit ARM (ARMv7, hard float)
#   velmor-VERSION-android-arm64.tar.gz   Android on 64-bit ARM
#   velmor-VERSION-windows-x86-64.zip     Windows on x86-64
#   velmor-VERSION-windows-x86.zip        Windows on x86 (32-bit)
#   SHA256SUMS                            the archives' SHA-256 sums
#
# Each archive holds one folder velmor-VERSION-SYSTEM-ARCH with the program
# (velmor, or velmor.exe; static, stripped), README.md, LICENSE and the
# manual page velmor.6. Every date in them is the last commit's, and file
# order, owners and modes are fixed, so two runs on one commit give the same
# archives (compare SHA256SUMS).
#
#     bash scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages release.sh git tar gzip zip binutils binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 llvm

epoch=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C
release=$PWD/build-release
rm -rf "$release"
mkdir -p "$release/src" "$release/dist" "$release/stage"
git archive HEAD | tar -x -C "$release/src"

(
  cd "$release/src"
  VELMOR_TESTS=OFF bash scripts/build.sh
  bash scripts/build.sh --cross
)
version=$("$release/src/build/velmor64" --version | sed -n 's/^Velmor //p')
[ -n "$version" ] || { echo "release.sh: no version from velmor64 --version" >&2; exit 1; }

# stage NAME PROGRAM STRIP: the archive's folder with the stripped program
# under its release name, the README, the licence and the manual page.
stage() {
  local name=$1 program=$2 strip=$3
  local folder="$release/stage/velmor-$version-$name"
  local file=velmor
  [[ "$program" == *.exe ]] && file=velmor.exe
  mkdir -p "$folder"
  "$strip" -o "$folder/$file" "$release/src/$program"
  chmod 0755 "$folder/$file"
  cp "$release/src/README.md" "$release/src/LICENSE" "$folder/"
  sed "s/@VERSION@/$version/; s/@DATE@/$(date -u -d "@$epoch" +%Y-%m-%d)/" \
    "$release/src/man/velmor.6" > "$folder/velmor.6"
  chmod 0644 "$folder/README.md" "$folder/LICENSE" "$folder/velmor.6"
  find "$folder" -exec touch -h -d "@$epoch" {} +
  echo "velmor-$version-$name"
}

# A tar.gz or zip of one staged folder, its members in name order.
pack_tar() {
  (cd "$release/stage" &&
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu -cf - "$1" |
      gzip -9n > "$release/dist/$1.tar.gz")
}
pack_zip() {
  (cd "$release/stage" && find "$1" | sort | zip -X -q -9 "$release/dist/$1.zip" -@)
}

pack_tar "$(stage linux-x86-64 build/velmor64 strip)"
pack_tar "$(stage linux-x86 build/velmor32 strip)"
pack_tar "$(stage linux-aarch64 build-linux-aarch64/velmor64 llvm-strip)"
pack_tar "$(stage linux-armhf build-linux-armhf/velmor32 llvm-strip)"
pack_tar "$(stage android-arm64 build-linux-aarch64/velmor64 llvm-strip)"
pack_zip "$(stage windows-x86-64 build-windows-x86-64/velmor64.exe x86_64-w64-mingw32-strip)"
pack_zip "$(stage windows-x86 build-windows-x86/velmor32.exe i686-w64-mingw32-strip)"

cd "$release/dist"
sha256sum -- *.tar.gz *.zip > SHA256SUMS
ls -l -- *.tar.gz *.zip SHA256SUMS
cat SHA256SUMS
