#!/usr/bin/env bash
# Whole-process CPU time and peak memory of vexacast-play playing a 60 s 44.1 kHz stereo WAV in
# real time on the virtual output. Usage: bench/play_cpu.sh [build folder] [seconds]
set -euo pipefail
build=${1:-build-release}
seconds=${2:-60}
play="$build/tools/vexacast-play"
[ -x "$play" ] || { echo "build $play first (cmake --build $build --target vexacast-play)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/a.wav" synth "$seconds" sine 440 sine 660 2>/dev/null
/usr/bin/time -f '%U %S %M %e' -o "$work/time" "$play" --output virtual "$work/a.wav" >/dev/null
read -r user sys rss wall < "$work/time"
awk -v u="$user" -v s="$sys" -v r="$rss" -v w="$wall" -v n="$seconds" 'BEGIN {
  cpu = u + s
  printf "played %d s in %.1f s wall\n", n, w
  printf "CPU %.3f s (user %.3f, sys %.3f): %.3f s per minute of sound, %.3f%% of one core\n", cpu, u, s, cpu * 60 / n, cpu / w * 100
  printf "peak resident %.1f MB\n", r / 1024
}'
