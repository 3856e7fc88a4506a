#!/bin/sh
# valgrind.sh [family ...]
#
#   Runs the tcltest files under valgrind's memcheck: builds ./build (the
#   normal build), then runs every *.test file of the families given (all
#   of base, file, mime, gconf, transfer, monitor, settings and appearance
#   by default) in its
#   own tclsh under
#
#     valgrind --leak-check=full --errors-for-leak-kinds=definite
#
#   with tests/valgrind.supp, in the environment CTest gives the family
#   (the gconf files under tests/private-session.sh, the settings files
#   under tests/settings-session.sh, the appearance ones under
#   tests/portal-session.sh). Child processes
#   (tclsh children of the tests, gconftool-2, the D-Bus and GConf
#   daemons) are not traced. Families run side by side, the files of one
#   family one after the other. Logs go to build/valgrind/<file>.log.
#   Exits non-zero when a test failed or valgrind reported an error or a
#   definitely lost block.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. "$top/tools/packages.sh"
install_missing valgrind valgrind

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$jobs" >/dev/null

families=${*:-base filesystem file mime gconf transfer monitor settings appearance}
out="$top/build/valgrind"
rm -rf "$out"
mkdir -p "$out"

# What CTest sets for every family (tests/CMakeLists.txt). GLib hands out
# plain malloc blocks, so that valgrind sees each one.
export LC_ALL=C.UTF-8
export TCLLIBPATH="$top/build/lib/vokil0.9.91"
export VOKIL_TESTS_BUILD="$top/build/tests"
export G_SLICE=always-malloc
export G_DEBUG=gc-friendly
export VOKIL_VG_OUT="$out"
export VOKIL_VG_OPTIONS="--leak-check=full --errors-for-leak-kinds=definite
  --show-leak-kinds=definite --error-exitcode=99 --num-callers=40
  --keep-debuginfo=yes
  --suppressions=$top/tests/valgrind.supp"

# run_files <file ...>: each file in its own traced tclsh; prints one line
# per file and exits non-zero when any failed.
run_files='
  bad=0
  for f in "$@"; do
    name=$(basename "$f" .test)
    mkdir -p "$VOKIL_VG_OUT/tmp/$name"
    rc=0
    # shellcheck disable=SC2086
    valgrind $VOKIL_VG_OPTIONS --log-file="$VOKIL_VG_OUT/$name.log" \
      tclsh8.6 "$f" -tmpdir "$VOKIL_VG_OUT/tmp/$name" \
      >"$VOKIL_VG_OUT/$name.out" 2>&1 || rc=$?
    summary=$(grep -E "^[^ ]+\.test:[[:space:]]+Total" "$VOKIL_VG_OUT/$name.out" || true)
    errors=$(sed -n "s/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p" "$VOKIL_VG_OUT/$name.log" | tail -1)
    lost=$(sed -n "s/.*definitely lost: \([0-9,]*\) bytes.*/\1/p" "$VOKIL_VG_OUT/$name.log" | tail -1)
    supp=$(sed -n "s/.*suppressed: \([0-9,]*\) bytes.*/\1/p" "$VOKIL_VG_OUT/$name.log" | tail -1)
    printf "%-14s rc %-3s errors %-3s definitely lost %-5s suppressed %-6s %s\n" \
      "$name" "$rc" "${errors:-?}" "${lost:-0}" "${supp:-0}" "$summary"
    case "$summary" in
      *"Failed	0"*) ;;
      *) bad=1 ;;
    esac
    [ "$rc" -eq 0 ] && [ "${errors:-1}" = 0 ] || bad=1
  done
  exit $bad
'

pids=""
for family in $families; do
  files=$(ls "$top"/tests/"$family"*.test)
  (
    case "$family" in
      mime)
        xdg="$out/tmp/mime-xdg"
        # shellcheck disable=SC2086
        XDG_DATA_HOME="$xdg/data" XDG_CONFIG_HOME="$xdg/config" \
          XDG_DATA_DIRS=/usr/local/share:/usr/share \
          sh -c "$run_files" sh $files ;;
      transfer)
        home="$out/tmp/transfer-home"
        mkdir -p "$home/data"
        # shellcheck disable=SC2086
        HOME="$home" XDG_DATA_HOME="$home/data" \
          sh -c "$run_files" sh $files ;;
      gconf)
        # shellcheck disable=SC2086
        "$top/tests/private-session.sh" sh -c "$run_files" sh $files ;;
      settings)
        # shellcheck disable=SC2086
        "$top/tests/settings-session.sh" sh -c "$run_files" sh $files ;;
      appearance)
        # shellcheck disable=SC2086
        "$top/tests/portal-session.sh" sh -c "$run_files" sh $files ;;
      *)
        # shellcheck disable=SC2086
        sh -c "$run_files" sh $files ;;
    esac
  ) >"$out/$family.summary" 2>&1 &
  pids="$pids $!"
done

status=0
for pid in $pids; do
  wait "$pid" || status=1
done
cat "$out"/*.summary
if [ "$status" -ne 0 ]; then
  echo "valgrind: FAILED (logs in $out)"
else
  echo "valgrind: clean (logs in $out)"
fi
exit $status
