#!/usr/bin/env bash
# Installs what is missing, builds, and plays a short generated WAV file through the module.
# Without a sound device it says so and plays onto the virtual output, recording what plays.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${VEXACAST_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vexacast-play
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/demo.wav" synth 4 sine 440-660 sine 550-880 remix 1 2 gain -6 2>/dev/null

output=alsa
if [ ! -s /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards 2>/dev/null; then
  if [ ! -f "$HOME/.asoundrc" ] && [ ! -f /etc/asound.conf ]; then
    output=virtual
  fi
fi
if [ "$output" = alsa ]; then
  echo "Playing a 4 s generated WAV to the ALSA device \"${VEXACAST_ALSA_DEVICE:-default}\"."
  exec "$build/tools/vexacast-play" --output alsa "$work/demo.wav"
fi
record=${VEXACAST_DEMO_RECORD:-$PWD/demo-recording.wav}
echo "No sound device here: playing onto the virtual output and recording what plays to $record."
"$build/tools/vexacast-play" --output virtual --record "$record" "$work/demo.wav"
