#!/bin/sh
# debian13.sh [folder]
#
#   Builds VokilVFS and VokilSettings on a fresh Debian 13 (trixie) system
#   against each of Debian's Tcls, tcl9.0-dev and tcl8.6-dev, and runs
#   their tests there.
#   The system is made with debootstrap (variant minbase, from the mirror
#   of this machine's own apt sources) into <folder>/root (default
#   build-debian13/ in the checkout) with the build dependencies, once:
#   later runs reuse it while the package list below is unchanged. Debian
#   13 has no GConf, so configure leaves VokilGconf out and its tests are
#   not run. The checkout is copied to /src inside; the builds go to
#   /build-8.6 and /build-9.0 there. Run as root.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-debian13}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/root

. "$top/tools/packages.sh"
install_missing debian13 debootstrap debian-archive-keyring

# tcl9.0.pc requires libtommath's .pc, which tcl9.0-dev does not bring;
# the thread tests use Tcl's Thread package, one for each Tcl; the
# settings and appearance tests, a private D-Bus session with dconf and
# the desktop portal under a virtual X server (dbus itself, the system
# bus, is what libpam-systemd, below dconf's session bus, asks for).
packages="g++ make cmake pkg-config tcl8.6 tcl8.6-dev tcl9.0 tcl9.0-dev libtommath-dev
  tcl-thread tcl9.0-thread
  libglib2.0-dev libglib2.0-bin shared-mime-info libgtest-dev binutils
  groff-base man-db bsdutils
  dbus dbus-daemon dbus-bin dconf-service dconf-gsettings-backend dconf-cli
  gsettings-desktop-schemas xvfb xauth xdg-desktop-portal xdg-desktop-portal-gtk"
want=$(echo $packages)
if [ "$(cat "$dir/packages" 2>/dev/null)" != "$want" ]; then
  mirror=$(debian_mirror)
  echo "debian13: debootstrap trixie (minbase) from $mirror into $root"
  rm -rf "$root" "$dir/packages"
  debootstrap --variant=minbase --include="$(echo $want | tr ' ' ,)" \
    trixie "$root" "$mirror" >"$dir/debootstrap.log" 2>&1 || {
      tail -20 "$dir/debootstrap.log" >&2
      echo "debian13: debootstrap failed (log in $dir/debootstrap.log)" >&2
      exit 1
    }
  echo "$want" >"$dir/packages"
fi

rm -rf "$root/src"
mkdir -p "$root/src"
tar -C "$top" --exclude='./build*' --exclude=./deps --exclude=./.git \
  --exclude='./_build*' -cf - . | tar -C "$root/src" -xf -

mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT

chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin \
  HOME=/root LC_ALL=C.UTF-8 sh -euc '
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
  for v in 8.6 9.0; do
    echo "debian13: Tcl $v"
    cmake -S /src -B /build-$v -DVOKIL_TCL_VERSION=$v >/build-$v.log
    grep "VokilGconf" /build-$v.log || true
    cmake --build /build-$v -j "$jobs" >>/build-$v.log
    ctest --test-dir /build-$v --output-on-failure -j "$jobs"
  done'
