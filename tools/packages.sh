# packages.sh -- sourced by the set-up scripts.
#
#   vokil_packages: what building, testing and running Vokil needs
#   (compiler, CMake, Tcl, GLib/GIO, the MIME database, GConf 2, the D-Bus
#   daemon, dconf with its GSettings backend, tools and the desktop's
#   schemas, GoogleTest, valgrind and the tools the tests use: Tcl's Thread
#   package, Tk with a virtual X server, the desktop portal with its GTK
#   backend, the locale sources that localedef builds a test locale from;
#   GVfs with its backends, OpenSSH, Apache and
#   pyftpdlib for the tests and benchmarks against real servers on
#   127.0.0.1; and what tools/tcl9.sh and tools/debian13.sh need: Debian
#   13's Tcl 9.0, and a Debian 13 system to build in).
#
#   debian_mirror
#
#   Prints the Debian mirror of the system's own apt sources (deb822 or
#   one-line form), else Debian's own.
#
#   install_missing <who> <package ...>
#
#   Installs with apt-get those of the Debian packages that are not
#   installed yet (as root, or through sudo), saying "<who>: installing
#   ..." first; does nothing when all are there. No service is started
#   while installing (the servers' packages would start theirs): when the
#   machine has no policy-rc.d, one that refuses every start is in place
#   for the time of the install only.

vokil_packages="g++ make cmake pkg-config tcl8.6 tcl8.6-dev libglib2.0-dev
  libglib2.0-bin shared-mime-info libgconf2-dev gconf2 dbus-daemon dbus-bin
  dconf-service dconf-gsettings-backend dconf-cli gsettings-desktop-schemas
  libgtest-dev binutils groff-base man-db bsdutils valgrind patchelf
  tcl-thread tk8.6 xvfb xauth locales xdg-desktop-portal xdg-desktop-portal-gtk
  gvfs gvfs-daemons gvfs-backends openssh-server openssh-client apache2
  python3 python3-pyftpdlib debian-archive-keyring debootstrap"

debian_mirror() {
  m=$(sed -n 's/^URIs:[[:space:]]*\(http[^ ]*\/debian\)\/*$/\1/p' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  if [ -z "$m" ]; then
    m=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(http[^ ]*\/debian\)\/\?[[:space:]].*/\2/p' \
          /etc/apt/sources.list 2>/dev/null | head -1)
  fi
  echo "${m:-http://deb.debian.org/debian}"
}

install_missing() {
  who=$1; shift
  missing=""
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
      missing="$missing $p"
    fi
  done
  [ -n "$missing" ] || return 0
  echo "$who: installing$missing"
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    own_policy=yes
    # shellcheck disable=SC2016
    $as_root sh -c 'printf "#!/bin/sh\nexit 101\n" >"$1" && chmod 755 "$1"' sh "$policy"
  fi
  status=0
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq || status=$?
  # shellcheck disable=SC2086
  [ $status -ne 0 ] || $as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends $missing || status=$?
  [ -z "$own_policy" ] || $as_root rm -f "$policy"
  return $status
}
