#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# makes their seeds, and runs each for FUZZ_SECONDS (default 30), as many at once as FUZZ_JOBS
# (default: one a core). Prints per target the executions run and what it found; exits non-zero
# when any target crashed, leaked, ran out of memory or hung. Findings are kept under
# <build>/artifacts/<target>/ to replay:
#   <build>/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${VEXACAST_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
# One input that runs this long is a hang.
per_input=${FUZZ_INPUT_TIMEOUT:-25}

CC=clang CXX=clang++ cmake -S . -B "$build" -DVEXACAST_WERROR=ON -DVEXACAST_FUZZ=ON \
  -DVEXACAST_TESTS=OFF -DVEXACAST_BENCH=OFF -DVEXACAST_SANITIZE=address >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers

# Seeds made now by the script, beside the committed ones (which also keep past findings).
rm -rf "$build/seeds"
./fuzz/make-seeds.sh "$build/seeds"

targets=$(cd "$build/fuzz" && find . -maxdepth 1 -type f -name 'fuzz_*' -executable -printf '%f\n' | sort)
[ -n "$targets" ] || { echo "fuzz: no targets were built" >&2; exit 1; }
mkdir -p "$build/logs"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Each target runs on one core: as many at once as there are cores.
slots=${FUZZ_JOBS:-$(nproc)}
run_target() {
  local target=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  local inputs=("$corpus" "$build/seeds/$target")
  [ -d "fuzz/seeds/$target" ] && inputs+=("fuzz/seeds/$target")
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout="$per_input" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" > "$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" > "$build/logs/$target.status"
}
running=0
for target in $targets; do
  if [ "$running" -ge "$slots" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzz: $target for $seconds s"
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
summary=()
for target in $targets; do
  log="$build/logs/$target.log"
  artifacts="$build/artifacts/$target"
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo 1)
  runs=$(awk '/^stat::number_of_executed_units:/ {print $NF}' "$log" | tail -n 1)
  found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    summary+=("$(printf '%-22s %12s runs  FOUND %s (log %s)' "$target" "${runs:-?}" "${found:-exit $status}" "$log")")
    grep -m 1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" >&2 || true
  else
    summary+=("$(printf '%-22s %12s runs  no crash' "$target" "${runs:-?}")")
  fi
done
printf '%s\n' "${summary[@]}"
exit "$failed"
