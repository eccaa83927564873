#!/usr/bin/env bash
# Installs what the Windows build and its tests need, with apt-get: the mingw-w64 i686 cross
# toolchain, Wine with its 32-bit half (the i386 architecture is added for it), Xvfb, and
# dpkg-dev for fetching the decoder libraries' source packages. When no source entry for the
# machine's configured Debian archive exists, one is added beside it. Safe to run again.
set -euo pipefail

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 libasound2:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386
  libxcursor1:i386 libxfixes3:i386 libxinerama1:i386 libxcomposite1:i386
  xvfb xauth dpkg-dev
)
source_list=/etc/apt/sources.list.d/vexacast-deb-src.sources

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  as_root=(false)
fi

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-win32-deps: adding the i386 architecture" >&2
  "${as_root[@]}" dpkg --add-architecture i386
  need_update=1
fi

# Source entries: one deb-src entry for each configured deb entry of the archive, in the same
# format (one-line lists or deb822 stanzas), unless the machine already has deb-src entries.
have_sources() {
  grep -rqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -rqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
if ! have_sources; then
  entries=$(mktemp)
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
  done > "$entries.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Each stanza whose Types holds "deb" is copied with Types: deb-src (Enabled: no skipped).
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)[Tt]ypes:[^\n]*(^|[[:space:]])deb([[:space:]]|\n|$)/ && !/(^|\n)[Ee]nabled:[[:space:]]*no/ {
           gsub(/(^|\n)#[^\n]*/, "");
           sub(/[Tt]ypes:[^\n]*/, "Types: deb-src"); print }' "$f"
  done > "$entries"
  if [ -s "$entries.list" ]; then
    echo "install-win32-deps: adding source entries to ${source_list%.sources}.list" >&2
    "${as_root[@]}" cp "$entries.list" "${source_list%.sources}.list"
    need_update=1
  fi
  if [ -s "$entries" ]; then
    echo "install-win32-deps: adding source entries to $source_list" >&2
    "${as_root[@]}" cp "$entries" "$source_list"
    need_update=1
  fi
  rm -f "$entries" "$entries.list"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ] && [ "$need_update" -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-win32-deps: installing ${missing[*]}" >&2
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
