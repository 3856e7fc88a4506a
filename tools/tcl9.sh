#!/bin/sh
# tcl9.sh [folder]
#
#   Puts Debian 13's Tcl 9.0 (tclsh9.0, libtcl9.0, its headers, stub
#   library and pkg-config file, libtommath, and Thread 3) into <folder>
#   (default deps/tcl9.0 in the checkout) on a Debian 12 machine, without
#   touching the system: the packages come from a private apt set-up of
#   their own (sources list, package lists and cache below <folder>/apt,
#   from the mirror of the system's own sources) and are unpacked with
#   dpkg -x.
#   Then
#     <folder>/usr/bin/tclsh9.0             runs as it is (no environment),
#     <folder>/usr/lib/<arch>/pkgconfig     serves pkg-config module tcl9.0,
#   which CMake's -DVOKIL_TCL_VERSION=9.0 finds there by itself. Does
#   nothing when the folder holds a working tclsh9.0 with Thread. Prints
#   its path.
#
#   Debian 13's libtcl9.0 asks glibc 2.38 for fmod, only because of the
#   symbol's version: the script clears that version and renames the
#   then unused GLIBC_2.38 need of libm to GLIBC_2.2.5, so that Debian
#   12's glibc 2.36 runs it. tclsh9.0 and libtcl9.0 find their libraries
#   through $ORIGIN, and tclsh finds its script library beside itself.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$top/deps/tcl9.0}
mkdir -p "$root"
root=$(cd "$root" && pwd)
tclsh=$root/usr/bin/tclsh9.0

if [ -f "$root/complete" ] && [ -x "$tclsh" ] \
    && [ "$(echo 'package require Thread 3; puts [info tclversion]' \
            | "$tclsh" 2>&1)" = 9.0 ]; then
  echo "$tclsh"
  exit 0
fi

. "$top/tools/packages.sh"
install_missing tcl9 patchelf binutils debian-archive-keyring

arch=$(dpkg --print-architecture)
mirror=$(debian_mirror)

apt=$root/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs"
echo "deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
  >"$apt/sources.list"
aptopts="-o Dir::Etc::sourcelist=$apt/sources.list -o Dir::Etc::sourceparts=-
  -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache
  -o APT::Sandbox::User=root -qq"
echo "tcl9: fetching Tcl 9.0 from $mirror (trixie) into $root"
# shellcheck disable=SC2086
apt-get $aptopts update
rm -f "$apt/debs"/*.deb
# shellcheck disable=SC2086
(cd "$apt/debs" && apt-get $aptopts download tcl9.0 libtcl9.0 tcl9.0-dev libtommath1 tcl9.0-thread)
rm -rf "$root/usr" "$root/complete"
for deb in "$apt/debs"/*.deb; do
  dpkg -x "$deb" "$root"
done

so=$(ls "$root"/usr/lib/*/libtcl9.0.so)
lib=$(dirname "$so")
multiarch=$(basename "$lib")
patchelf --clear-symbol-version fmod "$so"
needs=$(readelf -V "$so" | sed -n '/\.gnu\.version_r/,$p')
if echo "$needs" | grep -q 'Name: GLIBC_2.38 '; then
  # Elf64_Vernaux: hash (4 bytes), flags, other, name (4 bytes at 8), next.
  base=$(echo "$needs" | awk 'NR == 2 { print $4 }')
  to=$(echo "$needs" | awk '/Name: GLIBC_2.38 / { sub(":", "", $1); print $1; exit }')
  from=$(echo "$needs" | awk '/Name: GLIBC_2.2.5 / { sub(":", "", $1); print $1; exit }')
  for field in 0 8; do
    dd if="$so" of="$so" bs=1 count=4 conv=notrunc status=none \
      skip=$((base + from + field)) seek=$((base + to + field))
  done
fi
patchelf --set-rpath '$ORIGIN' "$so"
patchelf --set-rpath "\$ORIGIN/../lib/$multiarch" "$tclsh"

# Thread sits three folders below usr/lib, out of reach of auto_path's
# usr/lib: a link one folder below makes it found.
for pkg in "$root/usr/lib/tcltk/$multiarch"/thread*; do
  ln -sfn "tcltk/$multiarch/$(basename "$pkg")" "$root/usr/lib/$(basename "$pkg")"
done
# Tcl modules (tcltest ...) are looked for at Debian's path: point it here.
sed -i "s|variable paths {/usr/lib/tcl9.0/tcl9}|variable paths {$root/usr/lib/tcl9.0/tcl9}|" \
  "$root/usr/lib/tcl9.0/tm.tcl"
# pkg-config: this folder as the prefix; libtommath's own .pc is not needed
# by anything that links through the stub library or libtcl9.0.so.
sed -i -e "s|^prefix=/usr\$|prefix=$root/usr|" \
       -e "s|^exec_prefix=/usr\$|exec_prefix=\${prefix}|" \
       -e "s|^libdir=/usr/|libdir=\${prefix}/|" \
       -e "s|^includedir=/usr/|includedir=\${prefix}/|" \
       -e '/^Requires.private:/d' "$lib/pkgconfig/tcl9.0.pc"

version=$(echo 'puts [info patchlevel]' | "$tclsh" 2>&1) || {
  echo "tcl9: $tclsh does not run: $version" >&2; exit 1; }
touch "$root/complete"
echo "tcl9: Tcl $version in $root" >&2
echo "$tclsh"
