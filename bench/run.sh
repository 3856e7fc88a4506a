#!/bin/sh
# run.sh ?--quick? ?option ...?
#
#   The benchmark command: builds a Release tree in ./build-bench with the
#   reference programs (-DVOKIL_BENCH=ON), runs every benchmark script
#   with the options given (--quick: small sizes, under a minute; the
#   others go to the scripts as they are), and prints one table of all
#   comparisons. Installs only the Debian packages that are missing, as
#   the set-up script does. Run from anywhere; it works in the checkout.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build="$top/build-bench"
jobs=$(nproc 2>/dev/null || echo 2)

# What building and the private D-Bus session need (nothing when the
# set-up script ran before).
. "$top/tools/packages.sh"
# shellcheck disable=SC2086
install_missing bench $vokil_packages

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOKIL_BENCH=ON \
    -DVOKIL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

rows=$(mktemp "${TMPDIR:-/tmp}/vokil-bench.XXXXXX")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-bench-files.XXXXXX")
trap 'rm -rf "$rows" "$scratch"' EXIT

export VOKIL_BENCH_ROWS="$rows"
export VOKIL_BENCH_BIN="$build/bench"
export VOKIL_BENCH_TMP="$scratch"
export TCLLIBPATH="$build/lib/vokil0.9.91"

# A script that fails is reported, and the table still shows what the
# others measured.
status=0

# listDir prints trace lines on standard output; they go to /dev/null
# here (vfs.tcl measures what writing them to a file costs).
echo "bench: files" >&2
tclsh8.6 bench/vfs.tcl "$@" >/dev/null || { status=1; echo "bench: vfs.tcl failed" >&2; }
echo "bench: filesystem" >&2
tclsh8.6 bench/filesystem.tcl "$@" || { status=1; echo "bench: filesystem.tcl failed" >&2; }
echo "bench: transfer" >&2
tclsh8.6 bench/transfer.tcl "$@" || { status=1; echo "bench: transfer.tcl failed" >&2; }
if [ -f bench/gconf.tcl ]; then
    echo "bench: gconf" >&2
    tests/private-session.sh tclsh8.6 bench/gconf.tcl "$@" \
	|| { status=1; echo "bench: gconf.tcl failed" >&2; }
fi
# Under the private session with the desktop portal, which the
# appearance rows need.
echo "bench: settings" >&2
tests/portal-session.sh tclsh8.6 bench/settings.tcl "$@" \
    || { status=1; echo "bench: settings.tcl failed" >&2; }
# Over sftp, against the gio tools: the servers of the remote tests, the
# script as their unprivileged user in their private session (root only;
# the checkout may be out of that user's reach, so it runs on copies).
if [ "$(id -u)" -eq 0 ]; then
    echo "bench: remote" >&2
    (
	. "$top/tests/remote/servers.sh"
	trap remote_stop EXIT
	remote_start
	copy=$remote_dir/copy
	mkdir -p "$copy"
	cp -R "$build/lib/vokil0.9.91" "$copy/lib"
	cp bench/benchlib.tcl bench/remote.tcl bench/remote-transfer.tcl \
	    bench/remote-filesystem.tcl "$copy/"
	chmod -R a+rX "$copy"
	remote_run_user touch "$remote_dir/tmp/rows"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    tclsh8.6 "$copy/remote.tcl" "$@"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    tclsh8.6 "$copy/remote-transfer.tcl" "$@"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    tclsh8.6 "$copy/remote-filesystem.tcl" "$@"
	cat "$remote_dir/tmp/rows" >>"$rows"
    ) || { status=1; echo "bench: the remote rows failed" >&2; }
else
    echo "bench: remote rows skipped (they need root to run the servers' user)" >&2
fi
tclsh8.6 bench/benchlib.tcl --table "$rows"
exit $status
