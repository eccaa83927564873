#!/usr/bin/env bash
# Installs every build and test dependency with apt-get. Safe to run again: packages already
# present are left alone, and nothing is fetched when all of them are there.
set -euo pipefail

packages=(
  g++ cmake pkg-config make
  libmad0-dev libvorbis-dev libogg-dev libasound2-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  icecast2 ffmpeg lame vorbis-tools sox
  clang libclang-rt-14-dev time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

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
# icecast2 asks debconf questions on install; the defaults keep it unconfigured, which tests want.
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
