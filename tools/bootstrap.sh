#!/bin/sh
# bootstrap.sh demo|test|sanitize|valgrind
#
#   Sets up a Debian 12 machine for Vokil and runs the demo or the tests:
#   installs the Debian packages that are missing (none on a second run),
#   configures and builds into ./build (Tcl 8.6), then
#     demo      runs examples/demo.tcl under a private D-Bus session,
#     test      runs every test with CTest, then again built against Tcl
#               9.0 in ./build-tcl9 (Debian 13's Tcl, unpacked into deps/
#               by tools/tcl9.sh where the system has none; its install
#               test puts both builds into one folder), then both
#               sanitizer builds' tests, then the tcltest files under
#               valgrind,
#     sanitize  runs only the sanitizer builds' tests (8.6 and 9.0),
#     valgrind  runs only the tcltest files under valgrind (tools/valgrind.sh).
#   Run it as root (or with sudo) from anywhere; it works in the checkout.
set -eu

what=${1:-test}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. "$top/tools/packages.sh"
# shellcheck disable=SC2086
install_missing bootstrap $vokil_packages

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build <folder> <cmake options...>
  dir=$1; shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

tcl9() {
  # Tcl 9.0: the system's own if it has one, else Debian 13's in deps/.
  pkg-config --exists tcl9.0 || sh "$top/tools/tcl9.sh" >/dev/null
}

sanitized_tests() {
  # The same tests with AddressSanitizer and UndefinedBehaviorSanitizer,
  # for each Tcl.
  tcl9
  build "$top/build-sanitize" -DVOKIL_SANITIZE=ON
  ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$jobs"
  build "$top/build-tcl9-sanitize" -DVOKIL_SANITIZE=ON -DVOKIL_TCL_VERSION=9.0
  ctest --test-dir "$top/build-tcl9-sanitize" --output-on-failure -j "$jobs"
}

case "$what" in
  demo)
    build "$top/build"
    TCLLIBPATH="$top/build/lib/vokil0.9.91" \
      "$top/tests/private-session.sh" tclsh8.6 "$top/examples/demo.tcl"
    ;;
  test)
    build "$top/build"
    ctest --test-dir "$top/build" --output-on-failure -j "$jobs"
    tcl9
    build "$top/build-tcl9" -DVOKIL_TCL_VERSION=9.0 -DVOKIL_OTHER_BUILD="$top/build"
    ctest --test-dir "$top/build-tcl9" --output-on-failure -j "$jobs"
    sanitized_tests
    sh "$top/tools/valgrind.sh"
    ;;
  sanitize)
    sanitized_tests
    ;;
  valgrind)
    sh "$top/tools/valgrind.sh"
    ;;
  *)
    echo "usage: $0 demo|test|sanitize|valgrind" >&2
    exit 2
    ;;
esac
