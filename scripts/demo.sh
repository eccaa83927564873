#!/usr/bin/env bash
# Installs what is missing, builds, starts a local demo station on loopback (a generated MP3 with
# rotating titles) and plays it through the radio path by its bare address: the station's
# listen.pls, its ICY stream, the station name, the titles and the buffering level.
# Without a sound device it says so and plays onto the virtual output, recording what plays.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${VEXACAST_BUILD_DIR:-build}
echo "Building..."
if ! { cmake -S . -B "$build" && cmake --build "$build" -j"$(nproc)" --target vexacast-play vexacast-station; } > "$build.log" 2>&1; then
  tail -n 30 "$build.log" >&2
  exit 1
fi
seconds=${VEXACAST_DEMO_SECONDS:-20}
work=$(mktemp -d)
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sox -n -r 44100 -c 2 -b 16 "$work/tune.wav" synth 30 sine 330-660 sine 440-880 remix 1 2 gain -8 2>/dev/null
lame --quiet -b 128 "$work/tune.wav" "$work/tune.mp3"
"$build/tools/vexacast-station" "$work/tune.mp3" --port 0 --quiet --name "VexaCast Demo FM" \
  --title "First song" --title "Second song" --title "Third song" --title-every 4 > "$work/port" &
station_pid=$!
for _ in $(seq 50); do
  grep -q '^port ' "$work/port" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '/^port /{print $2}' "$work/port")
[ -n "$port" ] || { echo "demo: the station did not start" >&2; exit 1; }

output=(--output alsa)
if [ ! -s /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards 2>/dev/null; then
  if [ ! -f "$HOME/.asoundrc" ] && [ ! -f /etc/asound.conf ]; then
    record=${VEXACAST_DEMO_RECORD:-$PWD/demo-recording.wav}
    echo "No sound device here: playing onto the virtual output and recording what plays to $record."
    output=(--output virtual --record "$record")
  fi
fi
echo "Playing the local station 127.0.0.1:$port for $seconds s (q quits)."
"$build/tools/vexacast-play" "${output[@]}" --for "$seconds" "127.0.0.1:$port"
