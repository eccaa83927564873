#!/usr/bin/env bash
# Installs every build and test dependency with apt-get. Safe to run again: packages already
# present are left alone, and nothing is fetched when all of them are there.
# With --bench, also the players the benchmark suite (bench/run.sh) measures the module against.
set -euo pipefail

packages=(
  g++ cmake pkg-config make
  libmad0-dev libvorbis-dev libogg-dev libfaad-dev libopusfile-dev libflac-dev libasound2-dev libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libavutil-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  icecast2 ffmpeg lame vorbis-tools opus-tools flac sox atomicparsley
  nginx openssl ca-certificates curl
  clang libclang-rt-14-dev binutils time
)

# Only for bench/run.sh, so CI does not wait for them. ffplay comes with ffmpeg, oggdec with
# vorbis-tools; valgrind counts instructions; procps has pgrep. A package this Debian does not
# have is left out with a warning; the suite then marks its cells as missing.
bench_packages=(madplay mpg123 mpv ffmpeg vorbis-tools curl valgrind procps)
bench=0
if [ "${1:-}" = "--bench" ]; then
  bench=1
elif [ $# -gt 0 ]; then
  echo "usage: scripts/install-deps.sh [--bench]" >&2
  exit 2
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
bench_missing=()
if [ $bench -eq 1 ]; then
  for p in "${bench_packages[@]}"; do
    installed "$p" || bench_missing+=("$p")
  done
fi
missing+=("${bench_missing[@]}")

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
for p in "${bench_missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    echo "install-deps: $p does not exist in this Debian; the benchmarks leave it out" >&2
    for i in "${!missing[@]}"; do
      [ "${missing[$i]}" = "$p" ] && unset 'missing[i]'
    done
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
# icecast2 asks debconf questions on install; the defaults keep it unconfigured, which tests want.
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
