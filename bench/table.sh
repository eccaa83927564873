#!/usr/bin/env bash
# Prints the benchmark table from the measurements bench/run.sh saved: medians over the
# repetitions, ratios, goals and verdicts. Usage: bench/table.sh RESULTS
set -euo pipefail
results=${1:?usage: bench/table.sh RESULTS}
meta() { sed -n "s/^meta\.$1 //p" "$results" | tail -n 1; }
seconds=$(meta seconds)
mp3_seconds=$(meta mp3_seconds)
wav_lead=$(meta wav_lead)
mp3_lead=$(meta mp3_lead)
ogg_lead=$(meta ogg_lead)
one_second=$(meta one_second)
only=$(meta only)
shown() { [ -z "$only" ] || [[ " $only " == *" $1 "* ]]; }  # group: were its rows measured?

median() {  # name: median over the repetitions, empty when never measured
  awk -v n="$1" '$1 == n { v[++c] = $2 } END {
      if (c == 0) exit
      for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
      printf "%.6g\n", m
    }' "$results"
}
fmt() { [ -n "$1" ] && printf "%.${2:-1}f" "$1" || printf "missing"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { if (b != 0) printf "%.2f", a / b; else printf "-" }' || printf "-"; }
diff_of() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6g", a - b }' || true; }
verdict() {  # value op limit
  [ -n "$1" ] || { printf "not measured"; return; }
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
      ok = (op == "<") ? v < l : (op == "<=") ? v <= l : (op == ">=") ? v >= l : v > l
      printf ok ? "met" : "**short**" }'
}
pace_note() {  # name: does the program pace in real time?
  local p
  p=$(median "$1.pace")
  [ -n "$p" ] || { printf "not installed or failed"; return; }
  awk -v p="$p" -v l="$seconds" 'BEGIN {
      printf (p >= 0.97 ? "paces: %.1f s wall for %d s" : "**does not pace**: %.1f s wall for %d s"), p * l, l }'
}
spread() {  # name: lowest and highest of the repetitions
  awk -v n="$1" '$1 == n { v = $2 + 0; if (c++ == 0 || v < lo) lo = v; if (c == 1 || v > hi) hi = v }
      END { if (c) printf "%.0f to %.0f", lo, hi }' "$results"
}
row() { local out="|" cell; for cell in "$@"; do out+=" $cell |"; done; echo "$out"; }

# Speeds in times real time on one core, from CPU time.
ms_speed() { [ -n "$1" ] && awk -v ms="$1" -v l="${2:-$mp3_seconds}" 'BEGIN { printf "%.6g", l * 1000 / ms }' || true; }
mpeg_adapter=$(ms_speed "$(median mpeg.BM_AdapterRead.ms)")
mpeg_bare=$(ms_speed "$(median mpeg.BM_BareLibmad.ms)")
mpeg_play=$(median mpeg.play.speed)
mpeg_madplay=$(median mpeg.madplay.speed)
mpeg_mpg123=$(median mpeg.mpg123.speed)
vorbis_adapter=$(ms_speed "$(median vorbis.BM_AdapterRead.ms)")
vorbis_bare=$(ms_speed "$(median vorbis.BM_BareOvRead.ms)")
vorbis_oggdec=$(median vorbis.oggdec.speed)
aac_adapter=$(ms_speed "$(median stream.BM_AacAdapterRead.ms)")
aac_ffmpeg=$(median aac.ffmpeg.speed)
m4a_adapter=$(ms_speed "$(median stream.BM_Mp4AdapterRead.ms)")
m4a_ffmpeg=$(median m4a.ffmpeg.speed)
opus_adapter=$(ms_speed "$(median stream.BM_OpusAdapterRead.ms)")
opus_ffmpeg=$(median opus.ffmpeg.speed)
flac16_adapter=$(ms_speed "$(median flac.BM_Flac16AdapterRead.ms)")
flac16_ffmpeg=$(median flac16.ffmpeg.speed)
flac24_adapter=$(ms_speed "$(median flac.BM_Flac24AdapterRead.ms)" 120)
flac24_ffmpeg=$(median flac24.ffmpeg.speed)
eq_process=$(median eq.BM_EqualizerProcess.bps)
eq_copy=$(median eq.BM_CopyBlock.bps)
mframes() { [ -n "$1" ] && awk -v b="$1" 'BEGIN { printf "%.1f M", b / 4 / 1e6 }' || printf "missing"; }

# First sound: the recording's first loud sample less the medium's own lead-in.
heard() { local s m; s=$(median "$1.sound_ms"); m=$2; [ -n "$s" ] && [ -n "$m" ] && diff_of "$s" "$m" || true; }
wav_heard=$(heard first.wav "$wav_lead")
mp3_heard=$(heard first.mp3 "$mp3_lead")
ogg_heard=$(heard first.ogg "$ogg_lead")
radio_sound=$(median first.radio.sound_ms)
radio_buffered=$(median first.radio.buffered_ms)
client_audio=$(median client.audio_ms)
radio_after_client=$(diff_of "$radio_sound" "$client_audio")
radio_after_own=$(diff_of "$radio_sound" "$radio_buffered")

cpu_goal() { [ -n "$1" ] && awk -v m="$1" 'BEGIN { printf "%.2f", m / 3 }' || printf "?"; }

echo "VexaCast benchmarks, $(meta date); $(meta machine); load $(meta load); $(meta reps) repetitions," \
  "medians; real-time runs of $seconds s.$( [ -n "$(meta missing | tr -d ' ')" ] && printf " Not installed in this Debian, so left out: %s." "$(meta missing)")$( [ -n "$only" ] && printf " Only the groups %s (BENCH_ONLY)." "$only")"
echo
row "figure" "module" "value" "peer" "value" "module ÷ peer" "goal" "verdict / note"
row "---" "---" "---:" "---" "---:" "---:" "---" "---"
if shown decode; then
row "MPEG decode, 600 s 128 kbit/s stereo (× real time, one core)" "adapter (20 ms regions)" "$(fmt "$mpeg_adapter" 0)" \
  "bare libmad loop" "$(fmt "$mpeg_bare" 0)" "$(ratio "$mpeg_adapter" "$mpeg_bare")" "≥ 0.95" \
  "$(verdict "$(ratio "$mpeg_adapter" "$mpeg_bare")" ">=" 0.95)"
row "" "adapter" "$(fmt "$mpeg_adapter" 0)" "madplay -o raw:/dev/null" "$(fmt "$mpeg_madplay" 0)" \
  "$(ratio "$mpeg_adapter" "$mpeg_madplay")" "> 1" "$(verdict "$(ratio "$mpeg_adapter" "$mpeg_madplay")" ">" 1)"
row "" "vexacast-play, virtual:1000" "$(fmt "$mpeg_play" 0)" "madplay -o raw:/dev/null" "$(fmt "$mpeg_madplay" 0)" \
  "$(ratio "$mpeg_play" "$mpeg_madplay")" "> 1" "$(verdict "$(ratio "$mpeg_play" "$mpeg_madplay")" ">" 1); whole process, wall $(fmt "$(median mpeg.play.wall)") s"
row "" "adapter" "$(fmt "$mpeg_adapter" 0)" "mpg123 -t" "$(fmt "$mpeg_mpg123" 0)" "$(ratio "$mpeg_adapter" "$mpeg_mpg123")" "(none)" \
  "mpg123 has its own optimised decoder"
row "Ogg Vorbis decode, the same signal, q4 (× real time, one core)" "adapter (20 ms regions)" "$(fmt "$vorbis_adapter" 0)" \
  "bare ov_read loop" "$(fmt "$vorbis_bare" 0)" "$(ratio "$vorbis_adapter" "$vorbis_bare")" "≥ 0.98" \
  "$(verdict "$(ratio "$vorbis_adapter" "$vorbis_bare")" ">=" 0.98)"
row "" "adapter" "$(fmt "$vorbis_adapter" 0)" "oggdec -o /dev/null" "$(fmt "$vorbis_oggdec" 0)" \
  "$(ratio "$vorbis_adapter" "$vorbis_oggdec")" "(none)" "oggdec writes a WAV file (here to /dev/null)"
row "AAC-LC decode, the same signal, 128 kbit/s (× real time, one core)" "adapter (20 ms regions)" "$(fmt "$aac_adapter" 0)" \
  "ffmpeg -f null" "$(fmt "$aac_ffmpeg" 0)" "$(ratio "$aac_adapter" "$aac_ffmpeg")" "(none)" \
  "libfaad2 beside ffmpeg's own decoder; ffmpeg's time is its whole process"
row "AAC-LC in MP4 (.m4a) decode, the same signal, 128 kbit/s (× real time, one core)" "adapter (20 ms regions)" \
  "$(fmt "$m4a_adapter" 0)" "ffmpeg -f null" "$(fmt "$m4a_ffmpeg" 0)" "$(ratio "$m4a_adapter" "$m4a_ffmpeg")" "(none)" \
  "libavformat's MP4 demuxer and libfaad2 beside ffmpeg's own; ffmpeg's time is its whole process"
row "Opus decode, the same signal, 128 kbit/s (× real time, one core)" "adapter (20 ms regions)" "$(fmt "$opus_adapter" 0)" \
  "ffmpeg -c:a libopus -f null" "$(fmt "$opus_ffmpeg" 0)" "$(ratio "$opus_adapter" "$opus_ffmpeg")" "(none)" \
  "libopusfile and libopus on both sides; ffmpeg's time is its whole process"
row "FLAC decode, the same signal, 16-bit 44.1 kHz (× real time, one core)" "adapter (20 ms regions)" "$(fmt "$flac16_adapter" 0)" \
  "ffmpeg -f null" "$(fmt "$flac16_ffmpeg" 0)" "$(ratio "$flac16_adapter" "$flac16_ffmpeg")" "(none)" \
  "libFLAC beside ffmpeg's own decoder; ffmpeg's time is its whole process"
row "FLAC decode, 120 s of the signal at 24-bit 96 kHz, dithered to 16 bits (× real time, one core)" "adapter (20 ms regions)" \
  "$(fmt "$flac24_adapter" 0)" "ffmpeg -f null" "$(fmt "$flac24_ffmpeg" 0)" "$(ratio "$flac24_adapter" "$flac24_ffmpeg")" "(none)" \
  "libFLAC and the shared dither beside ffmpeg's own decoder, which gives 24 bits"
fi
ir_row() {  # label adapter bare goal
  local a b
  a=$(median "$2.ir")
  b=$(median "$3.ir")
  row "$1" "adapter" "$( [ -n "$a" ] && awk -v v="$a" 'BEGIN { printf "%.1f M", v / 1e6 }' || printf missing)" "bare loop" \
    "$( [ -n "$b" ] && awk -v v="$b" 'BEGIN { printf "%.1f M", v / 1e6 }' || printf missing)" "$(ratio "$a" "$b")" "$4" \
    "as a speed: $(ratio "$b" "$a") of the bare loop"
}
if shown instructions; then
  ir_row "MPEG decode, instructions per decode of 20 s (callgrind; load does not change it)" cg.mpeg.adapter cg.mpeg.bare "≥ 0.95 as a speed"
  ir_row "Ogg Vorbis decode, instructions per decode of 20 s (callgrind)" cg.vorbis.adapter cg.vorbis.bare "≥ 0.98 as a speed"
fi
modules="play host"
module_name() { [ "$1" = play ] && printf "vexacast-play" || printf "module alone (host_bench play: a host that only waits)"; }
peer_pace() {  # kind peer
  if [ "$2" = mpg123 ]; then
    printf "mpg123 paced by the network: %s s wall for %d s of stream after the 4 s burst" "$(fmt "$(median radio.mpg123.wall)")" "$seconds"
  else
    printf "%s %s" "$2" "$(pace_note "$1.$2")"
  fi
}
# Calls "$1 kind what module peer" for each pair of a per-player row of the kinds that follow:
# vexacast-play against every peer of the medium, the module alone against mpv.
each_pair() {
  local fn=$1 kind what peers module peer
  shift
  for kind in "$@"; do
    case $kind in
      local) what="local MP3"; peers="mpv ffplay" ;;
      radio) what="radio from the local Icecast"; peers="mpv mpg123" ;;
      hls) what="live HLS station from the local nginx (AAC in 2 s MPEG-TS segments)"; peers="mpv" ;;
    esac
    for module in $modules; do
      for peer in $peers; do
        [ $module = host ] && [ $peer != mpv ] && continue
        "$fn" $kind "$what" $module $peer
      done
    done
  done
}
cpu_row() {
  local m p goal note
  goal=$(cpu_goal "$(median $1.mpv.cpu_min)")
  m=$(median $1.$3.cpu_min)
  p=$(median $1.$4.cpu_min)
  note="$( [ $4 = mpv ] && verdict "$m" "<=" "$goal" || printf -- "-"); module $(pace_note $1.$3); $(peer_pace $1 $4)"
  row "CPU s per minute of real-time playback, $2" "$(module_name $3)" "$(fmt "$m" 2)" "$4" "$(fmt "$p" 2)" \
    "$(ratio "$m" "$p")" "≤ ⅓ of mpv ($goal s)" "$note"
}
ctx_row() {
  local m p note
  m=$(median $1.$3.ctx)
  p=$(median $1.$4.ctx)
  note="$( [ $4 = mpv ] && verdict "$m" "<=" "$(median $1.mpv.ctx)" || printf -- "-")"
  [ $3 = play ] && note="$note; of these, the host's own thread: $(fmt "$(median $1.play.ctx_main)")/s"
  row "voluntary context switches per second, playing $2" "$(module_name $3)" "$(fmt "$m")" "$4" "$(fmt "$p")" \
    "$(ratio "$m" "$p")" "≤ mpv" "$note"
}
rss_row() {
  local m
  m=$(median $1.$3.rss)
  row "peak resident memory while playing $2 (MB)" "$(module_name $3)" "$(fmt "$m")" "$4" "$(fmt "$(median $1.$4.rss)")" \
    "$(ratio "$m" "$(median $1.$4.rss)")" "< 16" "$(verdict "$m" "<" 16)"
}
if shown playback; then
each_pair cpu_row local radio
for module in $modules; do
  m=$(median local.$module.cpu_min)
  p=$(median local.paced.cpu_min)
  row "CPU s per minute of real-time playback, local MP3" "$(module_name $module)" "$(fmt "$m" 2)" \
    "bare libmad loop woken every 20 ms (paced_libmad)" "$(fmt "$p" 2)" "$(ratio "$m" "$p")" "(none)" \
    "the floor under a 20 ms refill with this libmad: decode and wake-ups only; $(pace_note local.paced)"
done
m=$(median wav.play.cpu_min)
row "CPU s per minute of real-time playback, 60 s 44.1 kHz WAV" "vexacast-play" "$(fmt "$m" 2)" "(none)" "" "" \
  "< 0.5% of one core (0.30 s)" "$(verdict "$m" "<" 0.30); $(pace_note wav.play)"
each_pair ctx_row local radio
fi
if shown idle; then
mi=$(median idle.module.ctx)
for peer in mpv mpg123; do
  row "voluntary context switches per second, idle (stopped, nothing open)" "module threads (host_bench)" "$(fmt "$mi" 2)" \
    "$peer $( [ $peer = mpv ] && printf -- "--idle" || printf -- "-R")" "$(fmt "$(median idle.$peer.ctx)" 2)" "$(ratio "$mi" "$(median idle.$peer.ctx)")" "0" \
    "$(verdict "$mi" "<=" 0); whole host_bench process $(fmt "$(median idle.process.ctx)" 2)/s"
done
row "" "" "" "ffplay" "n/a" "" "" "ffplay has no idle mode"
fi
if shown local-start; then
row "StartCast to first sound, local WAV (ms)" "module" "$(fmt "$wav_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$wav_heard" "<=" 20); STATE_PLAYING at $(fmt "$(median first.wav.playing_ms)") ms; the recording shows it at $(fmt "$(median first.wav.seen_ms)") ms"
row "StartCast to first sound, local MP3 (ms)" "module" "$(fmt "$mp3_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$mp3_heard" "<=" 20); the medium's own $(fmt "$mp3_lead") ms lead-in left out; STATE_PLAYING at $(fmt "$(median first.mp3.playing_ms)") ms"
row "StartCast to first sound, local Ogg Vorbis (ms)" "module" "$(fmt "$ogg_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$ogg_heard" "<=" 20); STATE_PLAYING at $(fmt "$(median first.ogg.playing_ms)") ms"
fi
if shown radio-start; then
row "StartCast to first sound, local station by its address (ms)" "module" "$(fmt "$radio_sound" 0)" \
  "plain client: first audio byte of /stream" "$(fmt "$client_audio" 0)" "$(ratio "$radio_sound" "$client_audio")" \
  "≤ 150 after the first audio byte" \
  "$(verdict "$radio_after_client" "<=" 150): $(fmt "$radio_after_client" 0) ms after the client's byte, $(fmt "$radio_after_own" 0) ms after the module's own first audio block; playlist+headers at $(fmt "$(median first.radio.headers_ms)" 0) ms, STATE_PLAYING at $(fmt "$(median first.radio.playing_ms)" 0) ms"
# A station without a burst: the module's pre-buffer of one second of stream fills no faster
# than the station sends, so its first sound is measured from the plain client's first audio
# byte and from its one second of audio, the earliest such a pre-buffer can be complete.
no_burst_row() {  # name what
  local sound client second
  sound=$(median $1.sound_ms)
  client=$(median $1.client.audio_ms)
  second=$(median $1.client.bytes_ms)
  row "StartCast to first sound, $2 (ms)" "module" "$(fmt "$sound" 0)" "plain client: first audio byte" \
    "$(fmt "$client" 0)" "$(ratio "$sound" "$client")" \
    "≤ 150 after the first audio byte + one second of stream (the pre-buffer)" \
    "$(verdict "$(diff_of "$sound" "$second")" "<=" 150): $(fmt "$(diff_of "$sound" "$second")" 0) ms after the client's first audio byte + one second of stream (${one_second:-?} bytes of audio, complete at the client at $(fmt "$second" 0) ms); $(fmt "$(diff_of "$sound" "$client")" 0) ms after the client's first audio byte, which includes the one-second pre-buffer; the module's own first audio block at $(fmt "$(median $1.buffered_ms)" 0) ms, STATE_PLAYING at $(fmt "$(median $1.playing_ms)" 0) ms"
}
no_burst_row nob.station "demo station without a burst (vexacast-station --burst 0)"
no_burst_row nob.icecast "local Icecast mount without a burst (burst-size 0)"
fi
if shown hls; then
each_pair cpu_row hls
each_pair ctx_row hls
# The module fetches a segment whole before it demuxes it, so its first sound is measured from
# the plain client's last byte of the same segment: the playlist, then the segment a live
# player starts with.
hls_sound=$(median first.hls.sound_ms)
hls_segment=$(median hls.client.segment_ms)
hls_after=$(diff_of "$hls_sound" "$hls_segment")
row "StartCast to first sound, live HLS station (ms)" "module" "$(fmt "$hls_sound" 0)" \
  "plain client: the media playlist, then the whole segment a live player starts with" "$(fmt "$hls_segment" 1)" \
  "$(ratio "$hls_sound" "$hls_segment")" "≤ 150 after the segment's last byte" \
  "$(verdict "$hls_after" "<=" 150): $(fmt "$hls_after" 0) ms after the client had the segment; at the client the playlist at $(fmt "$(median hls.client.playlist_ms)") ms, the segment's first byte at $(fmt "$(median hls.client.segment_first_ms)") ms and its last ($(fmt "$(median hls.client.segment_bytes)" 0) bytes) at $(fmt "$hls_segment") ms; STATE_PLAYING at $(fmt "$(median first.hls.playing_ms)" 0) ms; the recording's first $(fmt "$(median first.hls.silence_ms)" 0) ms silent"
each_pair rss_row hls
fi
if shown local-stop; then
row "ExitVexaCast time (ms)" "idle" "$(fmt "$(median exit.idle.exit_ms)" 2)" "(none)" "" "" "" ""
row "" "playing a local MP3" "$(fmt "$(median exit.file.exit_ms)" 2)" "(none)" "" "" "" ""
fi
if shown radio-stop; then
stall_what="stalled network (station silent after 60,000 bytes"
row "$(shown local-stop || printf "ExitVexaCast time (ms)")" "playing the local station" "$(fmt "$(median exit.radio.exit_ms)" 0)" "(none)" "" "" "≤ 50" \
  "$(verdict "$(median exit.radio.exit_ms)" "<=" 50); $(spread exit.radio.exit_ms) ms over the repetitions"
row "" "$stall_what; exit 2.5 s after STATE_PLAYING)" "$(fmt "$(median exit.stall.exit_ms)" 0)" "(none)" "" "" "≤ 50" \
  "$(verdict "$(median exit.stall.exit_ms)" "<=" 50); $(spread exit.stall.exit_ms) ms over the repetitions"
# StopCast only posts a command, so its return is no measure: the row times STATE_STOPPED at the
# host, and the note when the receiver's thread was gone.
stop_row() {  # label name what
  local stopped gone
  stopped=$(median $2.stopped_ms)
  gone=$(median $2.threads_ms)
  gone=$( [ -n "$gone" ] && awk -v g="$gone" 'BEGIN { if (g < 0) printf "not within 5 s"; else printf "at %.0f ms", g }' || printf "missing")
  row "$1" "$3" "$(fmt "$stopped" 0)" "(none)" "" "" "≤ 50" \
    "$(verdict "$stopped" "<=" 50); $(spread $2.stopped_ms) ms over the repetitions; module threads back to idle (the receiver gone) $gone; StopCast itself returns in $(fmt "$(median $2.return_ms)" 3) ms (it only posts)"
}
stop_row "StopCast to STATE_STOPPED at the host (ms)" stop.radio "playing the local station (stop 1 s after STATE_PLAYING)"
stop_row "" stop.stall "$stall_what; stop 2.5 s after STATE_PLAYING)"
fi
if shown playback; then
each_pair rss_row local radio
row "peak resident memory while playing the WAV (MB)" "vexacast-play" "$(fmt "$(median wav.play.rss)")" "(none)" "" "" "< 16" \
  "$(verdict "$(median wav.play.rss)" "<" 16)"
fi
if shown decode; then
row "equalizer, 16 KiB blocks of 44.1 kHz stereo (frames per second)" "Process, random gains" "$(mframes "$eq_process")" \
  "plain copy" "$(mframes "$eq_copy")" "$(ratio "$eq_process" "$eq_copy")" "(none)" \
  "$(awk -v b="$eq_process" 'BEGIN { if (b > 0) printf "%.0f × real time", b / 176400 }')"
fi
