#!/usr/bin/env bash
# The media of the Windows host tests, made by the real encoders: short WAV, MP3, Ogg Vorbis and
# MP4 (AAC) and FLAC clips (16-bit native, 24-bit Ogg FLAC), an ADTS AAC named .mp3, a longer WAV
# for pause and seek, the
# station's MP3, ADTS AAC, Ogg Vorbis, Ogg Opus and Ogg FLAC, and HLS segments of AAC in MPEG-TS
# and in fragmented MP4 (hls-ts/, hls-fmp4/ with init.mp4); given the HE-AAC maker as well, the
# station's HE-AAC v2.
set -euo pipefail
dir=$1
make_he_aac=${2:-}
mkdir -p "$dir"
cd "$dir"
sox -n -r 44100 -c 2 -b 16 clip.wav synth 2 sine 440 sine 660 gain -6
sox -n -r 44100 -c 2 -b 16 long.wav synth 8 sine 330 sine 550 gain -6
lame --quiet -b 128 --cbr clip.wav clip.mp3
oggenc -Q -q 3 -o clip.ogg clip.wav
ffmpeg -nostdin -loglevel error -y -i clip.wav -c:a aac -b:a 128k clip.m4a
flac -s -f -o clip.flac clip.wav
ffmpeg -nostdin -loglevel error -y -i clip.wav -c:a aac -b:a 128k -f adts clip-aac.mp3
sox -n -r 44100 -c 2 -b 24 -t wavpcm clip24.wav synth 2 sine 440 sine 660 gain -6
flac -s -f --ogg -o clip24.oga clip24.wav
rm -f clip24.wav
sox -n -r 44100 -c 2 -b 16 station.wav synth 20 sine 300-900 sine 500-700 gain -8
lame --quiet -b 128 --cbr station.wav station.mp3
ffmpeg -nostdin -loglevel error -y -i station.wav -c:a aac -b:a 64k -f adts station.aac
oggenc -Q -q 3 -t "First Song" -o station.ogg station.wav
opusenc --quiet --bitrate 64 --title "First Song" station.wav station.opus
flac -s -f --ogg --tag=TITLE="First Song" -o station.oga station.wav
# A chain whose links change codec: Vorbis, Ogg FLAC from ffmpeg, Opus, each at a rate of its own.
sox -n -r 44100 -c 2 -b 16 link1.wav synth 3 sine 300-900 gain -8
sox -n -r 22050 -c 2 -b 16 link2.wav synth 3 sine 500-700 gain -8
oggenc -Q -s 1 -t "Vorbis Link" -o link1.ogg link1.wav
ffmpeg -nostdin -loglevel error -y -i link2.wav -c:a flac -f ogg -serial_offset 2 -metadata TITLE="Flac Link" link2.ogg
opusenc --quiet --serial 3 --title "Opus Link" link1.wav link3.ogg
cat link1.ogg link2.ogg link3.ogg > station-chain.ogg
rm -f link1.wav link2.wav link1.ogg link2.ogg link3.ogg
for entry in "mpegts hls-ts ts" "fmp4 hls-fmp4 m4s"; do
  read -r type folder extension <<<"$entry"
  mkdir -p "$folder"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=4 -c:a aac -b:a 64k \
    -f hls -hls_time 2 -hls_segment_type "$type" -hls_fmp4_init_filename init.mp4 \
    -hls_segment_filename "$folder/segment%d.$extension" "$folder/index.m3u8"
done
if [ -n "$make_he_aac" ]; then
  "$make_he_aac" "$dir/station-he.aac" v2 44100 20
  rm -f "$dir"/station-he.aac.*
fi
rm -f station.wav
