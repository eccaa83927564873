#!/usr/bin/env bash
# Runs the Windows test host under Wine, in a private HOME whose ALSA "default" device is a null
# device (Wine's DirectSound then finds a device that takes the sound), with the prefix named by
# WINEPREFIX, inside Xvfb when no display is given.
#   wine-run.sh --prepare                       creates the prefix once
#   wine-run.sh --exec PROGRAM ARGUMENTS...     runs a Windows program of its own
#   wine-run.sh HOST DLL CASE ARGUMENTS...      runs one case
#   wine-run.sh HOST DLL --station STATION MP3 STATUS [FAULTS...] -- CASE NAME TITLE [MORE...]
#                                               the same with a loopback station started first;
#                                               the case gets ADDRESS NAME TITLE LOG [MORE...]
#   wine-run.sh HOST DLL --https FRONT --station ...
#                                               the same with the https front started on
#                                               the station's port; in MORE, @HTTPS@ and
#                                               @REDIRECT@ become its addresses and @CA@ the
#                                               PEM file of the CA that signed it
#   wine-run.sh HOST DLL --hls ORIGIN ts|fmp4 SOURCE -- CASE [MORE...]
#                                               the same with the HLS origin writing a live
#                                               station from SOURCE; the case gets URL [MORE...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-nolisten tcp" "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/vexacast-wine.XXXXXX")
station_pid=
front_pid=
origin_pid=
cleanup() {
  if [ -n "$origin_pid" ]; then
    kill "$origin_pid" 2>/dev/null || true
    wait "$origin_pid" 2>/dev/null || true
  fi
  if [ -n "$front_pid" ]; then
    kill "$front_pid" 2>/dev/null || true
    wait "$front_pid" 2>/dev/null || true
  fi
  if [ -n "$station_pid" ]; then
    kill "$station_pid" 2>/dev/null || true
    wait "$station_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home
cat >"$HOME/.asoundrc" <<'ALSA'
pcm.!default { type null }
ALSA

if [ "$1" = --prepare ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  test -d "$WINEPREFIX/drive_c"
  exit 0
fi

if [ "$1" = --exec ]; then
  shift
  wine "$@"
  exit
fi

# ready NAME PID WHAT: waits up to 50 s for the helper's "ready" line in $home/NAME.out; exits
# with its errors when it ends first or does not get there.
ready() {
  for _ in $(seq 1000); do
    grep -q '^ready' "$home/$1.out" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^ready' "$home/$1.out" 2>/dev/null && return 0
  echo "the $3 did not start:"; cat "$home/$1.err"; exit 1
}

host=$1 dll=$2
shift 2
if [ "$1" = --hls ]; then
  origin=$2 form=$3 source=$4
  shift 4
  [ "$1" = -- ] && shift
  "$origin" "$form" "$source" >"$home/origin.out" 2>"$home/origin.err" &
  origin_pid=$!
  ready origin "$origin_pid" "HLS origin"
  test_case=$1
  shift
  set -- "$test_case" "$(sed -n 's/^url //p' "$home/origin.out")" "$@"
fi
front=
if [ "$1" = --https ]; then
  front=$2
  shift 2
fi
if [ "$1" = --station ]; then
  station=$2 mp3=$3 status=$4
  shift 4
  faults=()
  while [ "$1" != -- ]; do
    faults+=("$1")
    shift
  done
  shift
  test_case=$1 name=$2 title=$3
  shift 3
  log=$home/requests.log
  "$station" "$mp3" --name "$name" --title "$title" --title-every 1 --status-line "$status" \
    --max-seconds 150 --log "$log" --quiet "${faults[@]}" >"$home/station.out" 2>"$home/station.err" &
  station_pid=$!
  for _ in $(seq 100); do
    grep -q '^port ' "$home/station.out" 2>/dev/null && break
    sleep 0.05
  done
  port=$(sed -n 's/^port //p' "$home/station.out")
  if [ -z "$port" ]; then
    echo "the station did not start:"; cat "$home/station.err"; exit 1
  fi
  more=("$@")
  if [ -n "$front" ]; then
    "$front" "$port" >"$home/front.out" 2>"$home/front.err" &
    front_pid=$!
    ready front "$front_pid" "https front"
    value() { sed -n "s/^$1 //p" "$home/front.out"; }
    for i in "${!more[@]}"; do
      more[$i]=${more[$i]//@HTTPS@/https://127.0.0.1:$(value https)}
      more[$i]=${more[$i]//@REDIRECT@/http://127.0.0.1:$(value redirect)}
      more[$i]=${more[$i]//@CA@/$(value ca)}
    done
  fi
  set -- "$test_case" "127.0.0.1:$port" "$name" "$title" "$log" "${more[@]}"
fi
wine "$host" "$dll" "$@"
