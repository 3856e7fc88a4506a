#!/bin/sh
# install.sh build-dir tclsh configured-prefix cmake gconf [other-build other-tclsh]
#   Installs the build into a scratch prefix and checks the installed copy
#   on its own: the files are where Tcl and man look, the libraries find
#   nothing but each other ($ORIGIN), a tclsh loads every package from the
#   installed folder alone and uses it, and the uninstall script leaves
#   nothing behind. The install runs as component "Unspecified", so the
#   build's own install_manifest.txt (of a real install) stays untouched.
#   gconf is 1 when the build has VokilGconf. With other-build (a build of
#   the same tree for the other Tcl version) it is installed into the same
#   folder, and both shells must load their own libraries from it.
set -eu
build=$1 tclsh=$2 configured=$3 cmake=${4:-cmake} gconf=${5:-1}
other=${6:-} othertclsh=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vokil-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
version=0.9.91
pkg=$prefix/lib/tcltk/vokil$version
fail() { echo "install test: $*" >&2; exit 1; }

# libraries <tclsh>: the file names of the libraries for that shell's Tcl.
libraries() {
  lib=$(echo 'puts [expr {[package vsatisfies [package provide Tcl] 9.0-] ? "libtcl9" : "lib"}]' \
        | "$1") || fail "$1 does not run"
  names="${lib}vokil.so ${lib}vokilVFS.so ${lib}vokilSettings.so"
  [ "$gconf" = 1 ] && names="$names ${lib}vokilGconf.so"
  echo "$names"
}

builds=$build shells=$tclsh
if [ -n "$other" ]; then
  builds="$build $other" shells="$tclsh $othertclsh"
fi
for b in $builds; do
  "$cmake" --install "$b" --prefix "$prefix" --component Unspecified >/dev/null
done

for f in $(for s in $shells; do libraries "$s"; done) pkgIndex.tcl; do
  [ -f "$pkg/$f" ] || fail "$pkg/$f not installed"
done
for page in vokil vokil_file vokil_mime vokil_gconf vokil_settings; do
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
    echo "exit [expr {{$configured/lib/tcltk} ni \$auto_path}]" \
      | env -u TCL_LIBRARY tclsh8.6 \
      || fail "tclsh8.6 does not search $configured/lib/tcltk"
    ;;
esac

cat >"$scratch/check.tcl" <<'TCL'
# Loads every package and names whatever was loaded from outside the
# installed folder; then does one real thing with each package.
lassign $argv pkg scratch gconf
package require VokilVFS 0.9.91
package require VokilSettings 0.9.91
if {$gconf} {
    package require VokilGconf 0.9.91
}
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
    if {[string match */lib*vokil* $path] && [file dirname $path] ne $pkg} {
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
set size [vokil::file info $scratch/d/f -size]
file delete -force $scratch/d
# A lookup that needs no session: the schema is missing, and says so.
catch {vokil::settings get vokil.install.none k} -> opts
if {[lrange [dict get $opts -errorcode] 0 2] ne {VOKIL SETTINGS NO_SCHEMA}} {
    puts "vokil::settings: [dict get $opts -errorcode]"
    exit 1
}
if {$gconf} {
    vokil::gconf set /apps/vokilinstall/k 5 -type integer
    puts [list $size [vokil::gconf get /apps/vokilinstall/k]]
} else {
    puts [list $size 5]
}
TCL
# Each shell loads its own libraries from the one folder.
for s in $shells; do
  if [ "$gconf" = 1 ]; then
    run="$here/private-session.sh $s"
  else
    run=$s
  fi
  out=$(env -u TCLLIBPATH TCLLIBPATH="$prefix/lib/tcltk" \
    $run "$scratch/check.tcl" "$pkg" "$scratch" "$gconf" \
    2>"$scratch/stderr") || fail "installed copy ($s): $out $(cat "$scratch/stderr")"
  [ "$out" = "5 5" ] || fail "installed copy ($s) answered '$out'"
done

for b in $builds; do
  manifest=$b/install_manifest_Unspecified.txt
  "$cmake" -DMANIFEST="$manifest" -DPKG_DIR="lib/tcltk/vokil$version" \
    -P "$here/../cmake/VokilUninstall.cmake" >/dev/null
  rm -f "$manifest"
done
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "uninstall left $left"
[ ! -d "$pkg" ] || fail "uninstall left $pkg"
echo "install test: ok"
