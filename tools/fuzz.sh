#!/bin/sh
# fuzz.sh [seconds-per-target [target ...]]
#
#   Builds the libFuzzer targets of tests/fuzz with clang 14 into
#   ./build-fuzz (-DVOKIL_FUZZ=ON; installs clang-14 and its runtime from
#   Debian when missing) and runs each target for the given time (60 s by
#   default), all targets side by side, starting from the committed seed
#   corpus in tests/fuzz/corpus/<target>. New inputs go to
#   build-fuzz/fuzz/work/<target>, crashes to build-fuzz/fuzz/crash/,
#   logs to build-fuzz/fuzz/<target>.log. Prints, per target, the
#   executions run and the coverage reached (libFuzzer's cov and ft
#   counts); exits non-zero when a target found a fault.
#   Targets: options subst pathtext gconfconvert.
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-options subst pathtext gconfconvert}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. "$top/tools/packages.sh"
install_missing fuzz clang-14 libclang-rt-14-dev

jobs=$(nproc 2>/dev/null || echo 2)
build="$top/build-fuzz"
cmake -S "$top" -B "$build" -DVOKIL_FUZZ=ON -DVOKIL_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
for t in $targets; do
  cmake --build "$build" -j "$jobs" --target "fuzz_$t" >/dev/null
done

out="$build/fuzz"
mkdir -p "$out/crash"
pids=""
for t in $targets; do
  mkdir -p "$out/work/$t"
  # The first folder receives new inputs; the seed corpus is only read.
  "$out/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/crash/$t-" \
    "$out/work/$t" "$top/tests/fuzz/corpus/$t" >"$out/$t.log" 2>&1 &
  pids="$pids $!"
done

status=0
for pid in $pids; do
  wait "$pid" || status=1
done

printf "%-14s %12s %8s %8s  %s\n" target executions cov ft result
for t in $targets; do
  log="$out/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '(DONE|INITED|REDUCE|NEW|pulse) +cov:' "$log" | tail -1)
  cov=$(echo "$line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  if grep -qE '^==[0-9]+==ERROR|check failed|deadly signal|runtime error' "$log"; then
    result="FAULT (see $log)"
    status=1
  else
    result=clean
  fi
  printf "%-14s %12s %8s %8s  %s\n" "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
