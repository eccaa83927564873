#!/usr/bin/env bash
# The demuxers of the DLL's static libavformat against the native ffprobe: for each input, the
# audio packets and bytes that ffprobe counts, then the Windows demux program under Wine on the
# same bytes (tests/win32/DemuxMain.cpp).
#   demux-check.sh WINE_RUN PROGRAM MEDIA
set -euo pipefail
wine_run=$1 program=$2 media=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vexacast-demux.XXXXXX")
trap 'rm -rf "$work"' EXIT
cases=()
# add FORMAT FILE[+FILE...]: one input, its files read as one
add() {
  local format=$1 files=$2 parts packets bytes
  IFS=+ read -ra parts <<<"$files"
  cat "${parts[@]}" >"$work/input"
  # One line a packet, "packet|size=N", its side data (if any) after it on that line.
  read -r packets bytes < <(ffprobe -v error -select_streams a -show_entries packet=size -of compact "$work/input" |
    awk -F'[|=]' '$1 == "packet" { n++; s += $3 } END { print n + 0, s + 0 }')
  if [ "$packets" -eq 0 ]; then
    echo "ffprobe found no audio packets in $files" >&2
    exit 1
  fi
  cases+=("$format" "$packets" "$bytes" "$files")
}
# A segment from the middle of each HLS stream, the fMP4 one after its init section, and packed audio.
add mpegts "$media/hls-ts/segment1.ts"
add mov,mp4,m4a,3gp,3g2,mj2 "$media/hls-fmp4/init.mp4+$media/hls-fmp4/segment1.m4s"
add aac "$media/station.aac"
add mp3 "$media/clip.mp3"
"$wine_run" --exec "$program" "${cases[@]}"
