#!/usr/bin/env bash
# Runs the MPEG decoder's fuzz target natively against libmad built from the very sources the
# Windows DLL uses (the upstream tarball with our bounds checks, when Debian's archive cannot
# deliver the package's patch set), under AddressSanitizer and UndefinedBehaviorSanitizer, for
# FUZZ_SECONDS (default 600; CI runs it for 30). Findings are kept in <build>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-win32-deps.sh
./scripts/build-win32-deps.sh
deps=${VEXACAST_WIN32_DEPS:-$PWD/../win32-deps}
source_dir=$(cat "$deps/prefix/MAD_SOURCE")
build=${VEXACAST_FUZZ_LIBMAD_BUILD_DIR:-build-fuzz-win32-libmad}
seconds=${FUZZ_SECONDS:-600}
target=fuzz_mpeg_decoder

CC=clang CXX=clang++ cmake -S . -B "$build" -DVEXACAST_WERROR=ON -DVEXACAST_FUZZ=ON \
  -DVEXACAST_TESTS=ON -DVEXACAST_BENCH=OFF -DVEXACAST_SANITIZE=address \
  -DVEXACAST_MAD_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$target" mpeg_heap_fault_tests
# The crafted frames of the known heap faults first: each must be refused by these sources.
"$build/tests/decoders/mpeg_heap_fault_tests" --gtest_brief=1
rm -rf "$build/seeds"
./fuzz/make-seeds.sh "$build/seeds"
corpus=$build/corpus/$target artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
inputs=("$corpus" "$build/seeds/$target")
[ -d "fuzz/seeds/$target" ] && inputs+=("fuzz/seeds/$target")
echo "fuzz-win32-libmad: $target on libmad from $source_dir for $seconds s"
if [ -f "$deps/prefix/UNPATCHED" ]; then
  sed 's/^/fuzz-win32-libmad: /' "$deps/prefix/UNPATCHED"
fi
status=0
"$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${inputs[@]}" >"$build/$target.log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log" | tail -n 1)
if [ "$status" -ne 0 ]; then
  grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY)' "$build/$target.log" || true
  echo "fuzz-win32-libmad: $target found a fault after ${runs:-?} runs; see $build/$target.log and $artifacts"
  exit 1
fi
echo "fuzz-win32-libmad: $target ran ${runs:-?} inputs, nothing found"
