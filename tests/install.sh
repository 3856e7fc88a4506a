#!/bin/sh
# install.sh build-dir tclsh configured-prefix [cmake]
#   Installs the build into a scratch prefix and checks the installed copy
#   on its own: the files are where Tcl and man look, the libraries find
#   nothing but each other ($ORIGIN), a tclsh loads every package from the
#   installed folder alone and uses it, and the uninstall script leaves
#   nothing behind. The install runs as component "Unspecified", so the
#   build's own install_manifest.txt (of a real install) stays untouched.
set -eu
build=$1 tclsh=$2 configured=$3 cmake=${4:-cmake}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
version=0.9.91
pkg=$prefix/lib/tcltk/vokil$version
manifest=$build/install_manifest_Unspecified.txt
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" --component Unspecified >/dev/null

for f in libvokil.so libvokilVFS.so libvokilGconf.so pkgIndex.tcl; do
  [ -f "$pkg/$f" ] || fail "$pkg/$f not installed"
done
for page in vokil vokil_file vokil_mime vokil_gconf; do
  found=$(man -M "$prefix/share/man" -w "$page" 2>/dev/null) \
    || fail "man finds no page $page below $prefix/share/man"
  [ "$found" = "$prefix/share/man/mann/$page.n" ] || fail "man found $found"
done
for lib in "$pkg"/*.so; do
  paths=$(readelf -d "$lib" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  [ "$paths" = '$ORIGIN' ] || fail "$lib searches '$paths', not \$ORIGIN alone"
done
if grep -q "$build" "$pkg/pkgIndex.tcl"; then
  fail "pkgIndex.tcl names the build tree"
fi

# Debian's tclsh searches <prefix>/lib/tcltk for /usr/local and /usr, so an
# install there needs no TCLLIBPATH.
case $configured in
  /usr/local|/usr)
    echo "exit [expr {{$configured/lib/tcltk} ni \$auto_path}]" | tclsh8.6 \
      || fail "tclsh8.6 does not search $configured/lib/tcltk"
    ;;
esac

cat >"$scratch/check.tcl" <<'TCL'
# Loads every package and names whatever was loaded from outside the
# installed folder; then does one real thing with each package.
set pkg [lindex $argv 0]
set scratch [lindex $argv 1]
package require VokilVFS 0.9.91
package require VokilGconf 0.9.91
set stray {}
foreach item [info loaded] {
    if {[string match *okil* [lindex $item 0]]
            && [file dirname [lindex $item 0]] ne $pkg} {
        lappend stray [lindex $item 0]
    }
}
# The base library comes in as a dependency of the extensions, which
# "info loaded" lists only when Tcl loaded it: the process map shows all.
set maps [open /proc/self/maps]
foreach line [split [read $maps] \n] {
    set path [lindex $line 5]
    if {[string match */libvokil* $path] && [file dirname $path] ne $pkg} {
        lappend stray $path
    }
}
close $maps
if {[llength $stray]} {
    puts "loaded from elsewhere: [lsort -unique $stray]"
    exit 1
}
vokil::file makeDir $scratch/d
set fh [vokil::file create $scratch/d/f]
$fh write hello
$fh close
vokil::gconf set /apps/vokilinstall/k 5 -type integer
puts [list [vokil::file info $scratch/d/f -size] \
          [vokil::gconf get /apps/vokilinstall/k]]
TCL
out=$(env -u TCLLIBPATH TCLLIBPATH="$prefix/lib/tcltk" \
  "$here/private-session.sh" "$tclsh" "$scratch/check.tcl" "$pkg" "$scratch" \
  2>"$scratch/stderr") || fail "installed copy: $out $(cat "$scratch/stderr")"
[ "$out" = "5 5" ] || fail "installed copy answered '$out'"

"$cmake" -DMANIFEST="$manifest" -DPKG_DIR="lib/tcltk/vokil$version" \
  -P "$here/../cmake/VokilUninstall.cmake" >/dev/null
rm -f "$manifest"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "uninstall left $left"
[ ! -d "$pkg" ] || fail "uninstall left $pkg"
echo "install test: ok"
