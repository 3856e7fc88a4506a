#!/bin/sh
# bootstrap.sh demo|test|sanitize|valgrind
#
#   Sets up a Debian 12 machine for Vokil and runs the demo or the tests:
#   installs the Debian packages that are missing (none on a second run),
#   configures and builds into ./build, then
#     demo      runs examples/demo.tcl under a private D-Bus session,
#     test      runs every test with CTest, then the sanitizer build's
#               tests, then the tcltest files under valgrind,
#     sanitize  runs only the sanitizer build's tests,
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

sanitized_tests() {
  # The same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
  build "$top/build-sanitize" -DVOKIL_SANITIZE=ON
  ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$jobs"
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
