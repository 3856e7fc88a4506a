#!/bin/sh
# run.sh ?--tcl 8.6|9.0? ?--rows file? ?--quick? ?option ...?
#
#   The benchmark command: builds a Release tree with the reference
#   programs (-DVOKIL_BENCH=ON) for the Tcl given (8.6, the default, in
#   ./build-bench; 9.0 in ./build-bench-tcl9, the system's Tcl 9 or the
#   copy tools/tcl9.sh unpacks into deps/), runs every benchmark script
#   under that Tcl's tclsh with the options given (--quick: small sizes,
#   under a minute; the others go to the scripts as they are), and prints
#   one table of all comparisons; --rows keeps its rows in a file as well
#   (benchlib.tcl --tables puts the files of both Tcls side by side).
#   Installs only the Debian packages that are missing, as the set-up
#   script does. Run from anywhere; it works in the checkout.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# took part since: how long a part of the run took, on standard error.
began=$(date +%s)
took() {
    echo "bench: $1 took $(($(date +%s) - $2)) s" >&2
}
jobs=$(nproc 2>/dev/null || echo 2)

# --tcl and --rows are this command's; every other option goes to the
# scripts, in its order.
tcl=8.6
keep=""
n=$#
while [ "$n" -gt 0 ]; do
    word=$1; shift; n=$((n - 1))
    case $word in
    --tcl|--rows)
	[ "$n" -gt 0 ] || { echo "run.sh: $word needs a value" >&2; exit 2; }
	if [ "$word" = --tcl ]; then tcl=$1; else keep=$1; fi
	shift; n=$((n - 1)) ;;
    *)
	set -- "$@" "$word" ;;
    esac
done
case $tcl in
8.6) build="$top/build-bench" ;;
9.0) build="$top/build-bench-tcl9" ;;
*) echo "run.sh: --tcl is 8.6 or 9.0, not $tcl" >&2; exit 2 ;;
esac

# What building and the private D-Bus session need (nothing when the
# set-up script ran before).
. "$top/tools/packages.sh"
# shellcheck disable=SC2086
install_missing bench $vokil_packages

# Tcl 9.0: the system's own if it has one, else Debian 13's in deps/.
if [ "$tcl" = 9.0 ] && ! pkg-config --exists tcl9.0; then
    sh "$top/tools/tcl9.sh" >/dev/null
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOKIL_BENCH=ON \
    -DVOKIL_TESTS=OFF -DVOKIL_TCL_VERSION="$tcl" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
# The tclsh the tree was built for, as CMake found it.
tclsh=$(sed -n 's/^TCLSH:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "bench: Tcl $tcl, $tclsh" >&2
took "checking and building" "$began"

rows=$(mktemp "${TMPDIR:-/tmp}/vokil-bench.XXXXXX")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-bench-files.XXXXXX")
trap '[ -z "$keep" ] || cp "$rows" "$keep"; rm -rf "$rows" "$scratch"' EXIT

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
t=$(date +%s)
"$tclsh" bench/vfs.tcl "$@" >/dev/null || { status=1; echo "bench: vfs.tcl failed" >&2; }
took files "$t"
echo "bench: filesystem" >&2
t=$(date +%s)
"$tclsh" bench/filesystem.tcl "$@" || { status=1; echo "bench: filesystem.tcl failed" >&2; }
took filesystem "$t"
echo "bench: transfer" >&2
t=$(date +%s)
"$tclsh" bench/transfer.tcl "$@" || { status=1; echo "bench: transfer.tcl failed" >&2; }
took transfer "$t"
if [ -f bench/gconf.tcl ]; then
    echo "bench: gconf" >&2
    t=$(date +%s)
    tests/private-session.sh "$tclsh" bench/gconf.tcl "$@" \
	|| { status=1; echo "bench: gconf.tcl failed" >&2; }
    took gconf "$t"
fi
# Under the private session with the desktop portal, which the
# appearance rows need.
echo "bench: settings" >&2
t=$(date +%s)
tests/portal-session.sh "$tclsh" bench/settings.tcl "$@" \
    || { status=1; echo "bench: settings.tcl failed" >&2; }
took settings "$t"
# Over sftp, against the gio tools: the servers of the remote tests, the
# script as their unprivileged user in their private session (root only;
# the checkout may be out of that user's reach, so it runs on copies).
if [ "$(id -u)" -eq 0 ]; then
    echo "bench: remote" >&2
    t=$(date +%s)
    (
	. "$top/tests/remote/servers.sh"
	trap remote_stop EXIT
	remote_start
	copy=$remote_dir/copy
	mkdir -p "$copy"
	cp -R "$build/lib/vokil0.9.91" "$copy/lib"
	cp bench/benchlib.tcl bench/remote.tcl bench/remote-transfer.tcl \
	    bench/remote-filesystem.tcl "$copy/"
	# A Tcl of the checkout's (deps/) is copied as well: it finds its
	# libraries beside itself.
	user_tclsh=$tclsh
	case $tclsh in
	"$top"/deps/*/usr/bin/*)
	    cp -R "${tclsh%/bin/*}" "$copy/tcl"
	    user_tclsh=$copy/tcl/bin/${tclsh##*/} ;;
	esac
	chmod -R a+rX "$copy"
	remote_run_user touch "$remote_dir/tmp/rows"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    "$user_tclsh" "$copy/remote.tcl" "$@"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    "$user_tclsh" "$copy/remote-transfer.tcl" "$@"
	remote_as_user env TCLLIBPATH="$copy/lib" \
	    VOKIL_BENCH_ROWS="$remote_dir/tmp/rows" \
	    "$user_tclsh" "$copy/remote-filesystem.tcl" "$@"
	cat "$remote_dir/tmp/rows" >>"$rows"
    ) || { status=1; echo "bench: the remote rows failed" >&2; }
    took remote "$t"
else
    echo "bench: remote rows skipped (they need root to run the servers' user)" >&2
fi
took "the run" "$began"
"$tclsh" bench/benchlib.tcl --table "$rows"
exit $status
