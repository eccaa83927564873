#!/usr/bin/env bash
# Checks the layers' includes first, as that needs no build (tests/layering.sh, also the ctest test
# layering); installs what is missing, builds with warnings as errors and runs the whole test suite,
# tier by tier (unit, loopback, realtime); then the whole suite again as a clang Debug build whose
# links fail on two definitions of one name, and the whole tree linked once more by GCC's link-time
# optimizer, which fails on two types of one name; then the whole suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer (leaks reported, any report fails), and the
# threaded suites under ThreadSanitizer. Each tier's wall time is printed after it.
# VEXACAST_QUICK=1 runs only the unit and loopback tiers of the first pass.
set -euo pipefail
cd "$(dirname "$0")/.."
tests/layering.sh .
./scripts/install-deps.sh
jobs=$(nproc)
base=${VEXACAST_BUILD_DIR:-build}

pass() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: building in $dir"
  cmake -S . -B "$dir" -DVEXACAST_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}

# tiers DIR TIMEOUT TIER... [-- CTEST-ARGS...]: each tier's tests in turn, one at a time a core.
# Realtime tests run two a core: they wait on the sound's pace, and even under ThreadSanitizer
# one takes about a fifth of a core.
tiers() {
  local dir=$1 timeout=$2 tier start parallel
  shift 2
  local names=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    names+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  for tier in "${names[@]}"; do
    parallel=$jobs
    [ "$tier" = realtime ] && parallel=$((jobs * 2))
    start=$SECONDS
    ctest --test-dir "$dir" --output-on-failure -j"$parallel" --timeout "$timeout" -L "^$tier\$" "$@"
    echo "== $tier tier in $dir: $((SECONDS - start)) s"
  done
}

pass "tests" "$base"
if [ "${VEXACAST_QUICK:-0}" = 1 ]; then
  tiers "$base" 300 unit loopback
  exit 0
fi
tiers "$base" 300 unit loopback realtime

pass "clang Debug, links checked for twin definitions" "$base-clang" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEXACAST_ODR_CHECK=ON
tiers "$base-clang" 300 unit loopback realtime

# Built only: what it checks is in the links.
pass "g++ link-time optimizer, types checked for twins" "$base-lto" -DCMAKE_BUILD_TYPE=Debug \
  -DVEXACAST_ODR_CHECK=ON

pass "AddressSanitizer + UndefinedBehaviorSanitizer" "$base-asan" -DVEXACAST_SANITIZE=address -DVEXACAST_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  tiers "$base-asan" 600 unit loopback realtime

pass "ThreadSanitizer" "$base-tsan" -DVEXACAST_SANITIZE=thread -DVEXACAST_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$PWD/tests/tsan.supp" \
  tiers "$base-tsan" 600 unit loopback realtime -- -L threaded
