# packages.sh -- sourced by the set-up scripts.
#
#   vokil_packages: what building, testing and running Vokil needs
#   (compiler, CMake, Tcl and its Thread package, GLib/GIO, the MIME
#   database, GConf 2, the D-Bus daemon, GoogleTest, valgrind and the
#   tools the tests use; GVfs with its backends, OpenSSH, Apache and
#   pyftpdlib for the tests and benchmarks against real servers on
#   127.0.0.1).
#
#   install_missing <who> <package ...>
#
#   Installs with apt-get those of the Debian packages that are not
#   installed yet (as root, or through sudo), saying "<who>: installing
#   ..." first; does nothing when all are there. No service is started
#   while installing (the servers' packages would start theirs): when the
#   machine has no policy-rc.d, one that refuses every start is in place
#   for the time of the install only.

vokil_packages="g++ make cmake pkg-config tcl8.6 tcl8.6-dev tcl-thread libglib2.0-dev
  libglib2.0-bin shared-mime-info libgconf2-dev gconf2 dbus-daemon dbus-bin
  libgtest-dev binutils groff-base man-db bsdutils valgrind
  gvfs gvfs-daemons gvfs-backends openssh-server openssh-client apache2
  python3 python3-pyftpdlib"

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
