#!/usr/bin/env bash
# Checks the layers' includes first, as that needs no build (tests/layering.sh, also the ctest test
# layering); installs what is missing, builds with warnings as errors and runs the whole test suite;
# then the whole suite again as a clang Debug build whose links fail on two definitions of one name,
# and the whole tree linked once more by GCC's link-time optimizer, which fails on two types of one
# name; then the whole suite again under AddressSanitizer with UndefinedBehaviorSanitizer (leaks
# reported, any report fails), and the threaded suites under ThreadSanitizer.
# VEXACAST_QUICK=1 runs only the first pass.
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

pass "tests" "$base"
ctest --test-dir "$base" --output-on-failure -j2 --timeout 300

if [ "${VEXACAST_QUICK:-0}" = 1 ]; then
  exit 0
fi

pass "clang Debug, links checked for twin definitions" "$base-clang" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEXACAST_ODR_CHECK=ON
ctest --test-dir "$base-clang" --output-on-failure -j2 --timeout 300

# Built only: what it checks is in the links.
pass "g++ link-time optimizer, types checked for twins" "$base-lto" -DCMAKE_BUILD_TYPE=Debug \
  -DVEXACAST_ODR_CHECK=ON

pass "AddressSanitizer + UndefinedBehaviorSanitizer" "$base-asan" -DVEXACAST_SANITIZE=address -DVEXACAST_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$base-asan" --output-on-failure -j2 --timeout 600

pass "ThreadSanitizer" "$base-tsan" -DVEXACAST_SANITIZE=thread -DVEXACAST_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir "$base-tsan" --output-on-failure -j2 --timeout 600 -L threaded
