#!/bin/sh
# run-tests.sh shell all.tcl ?tcltest option ...?
#
#   CTest's wrapper for the tests against real servers: starts sshd,
#   Apache mod_dav and an FTP server on 127.0.0.1 (servers.sh), copies
#   the shell (with its Tcl when that is not the system's), the package
#   folder (first element of TCLLIBPATH) and the remote-*.test files
#   with their helpers (and the file layer's unit test program, for its
#   mount tests) to a folder the unprivileged test user can read (the
#   checkout may lie out of its reach), runs
#   them there as that user in a private D-Bus session, and stops every
#   server by pid whatever happens. -tmpdir is replaced by a folder of
#   the test user's. Exits 77 (skipped) when not run as root, or when
#   the system has no sshd, Apache or pyftpdlib.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "remote tests: skipped, they need root to create and become the test user"
    exit 77
fi
# A system without the servers (the minimal Debian 13 of tools/debian13.sh)
# skips as well.
for need in /usr/sbin/sshd /usr/bin/ssh-keygen /usr/sbin/apache2; do
    if [ ! -x "$need" ]; then
	echo "remote tests: skipped, no $need on this system"
	exit 77
    fi
done
if ! /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    echo "remote tests: skipped, no pyftpdlib for /usr/bin/python3 on this system"
    exit 77
fi
shell=$1; all=$2; shift 2
src=$(dirname "$all")

. "$here/servers.sh"
trap remote_stop EXIT
trap 'exit 1' INT TERM HUP
remote_start

copy=$remote_dir/copy
mkdir -p "$copy/tests"
cp "$shell" "$copy/tclsh"
# A Tcl that is not the system's (Debian 13's Tcl 9 that tools/tcl9.sh
# unpacks into deps/) comes along: its libraries, its script library and
# its modules (tcltest), which the copy finds through the environment.
tclenv=
libtcl=$(ldd "$shell" | awk '/libtcl/ { print $3; exit }')
case $libtcl in
    /lib/*|/usr/lib/*|'') ;;
    *)
	mkdir -p "$copy/tcl/lib"
	cp -P "$(dirname "$libtcl")"/*.so* "$copy/tcl/lib/"
	cp -R "$(echo 'puts [info library]' | "$shell")" "$copy/tcl/library"
	version=$(echo 'puts [info tclversion]' | "$shell")
	tclenv="LD_LIBRARY_PATH=$copy/tcl/lib TCL_LIBRARY=$copy/tcl/library"
	tclenv="$tclenv TCL$(echo "$version" | tr . _)_TM_PATH=$copy/tcl/library/tcl${version%%.*}"
	;;
esac
cp -R "${TCLLIBPATH%% *}" "$copy/lib"
cp "$src/all.tcl" "$src/common.tcl" "$src/remotehelpers.tcl" "$src"/remote-*.test \
    "$copy/tests/"
# The file layer's mount tests (GoogleTest), run by remote-mount.test.
unit=${VOKIL_TESTS_BUILD:-}/unit/vokil_giolayer_unit
if [ -x "$unit" ]; then
    cp "$unit" "$copy/giolayer_unit"
    export VOKIL_REMOTE_UNIT="$copy/giolayer_unit"
fi
chmod -R a+rX "$copy"

# The tcltest options, with the temporary folder moved.
n=$#
while [ "$n" -gt 0 ]; do
    a=$1; shift; n=$((n - 1))
    if [ "$a" = -tmpdir ] && [ "$n" -gt 0 ]; then
	shift; n=$((n - 1))
	set -- "$@" -tmpdir "$remote_dir/tmp/tcltest"
    else
	set -- "$@" "$a"
    fi
done
remote_run_user mkdir -p "$remote_dir/tmp/tcltest"

# Bounded below CTest's own limit, so that the servers are always
# stopped here (each case has a limit of its own as well).
status=0
# shellcheck disable=SC2086
remote_as_user timeout -k 10 240 env $tclenv TCLLIBPATH="$copy/lib" \
    "$copy/tclsh" "$copy/tests/all.tcl" "$@" || status=$?
if [ "$status" -ne 0 ]; then
    for log in "$remote_dir"/*.log "$remote_dir"/apache/logs/error.log; do
	[ -s "$log" ] && { echo "---- $log"; tail -20 "$log"; }
    done
fi
exit $status
