#!/usr/bin/env bash
# The side-by-side benchmark suite: the module next to the players a user would pick instead. It
# installs the players (scripts/install-deps.sh --bench), builds in Release mode, generates its
# media, starts a local Icecast station fed by ffmpeg in real time and a stalling demo station,
# then runs every measurement of a row alternately, REPS times, and prints one Markdown table of
# medians with the ratio module / peer.
#
# Usage: bench/run.sh [-n REPS] [-s SECONDS] [-b BUILD-DIR] [-q MINUTES]
#   -n  repetitions of every measurement (default 3, at least 3)
#   -s  length of each real-time playback (default 60)
#   -b  build folder (default build-bench)
#   -q  wait up to MINUTES for a 1-minute load average below 1 before measuring (default 0)
set -euo pipefail
cd "$(dirname "$0")/.."

reps=3
seconds=60
build=build-bench
quiet_wait=0
while getopts "n:s:b:q:" opt; do
  case $opt in
    n) reps=$OPTARG ;;
    s) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    q) quiet_wait=$OPTARG ;;
    *) sed -n '8,13p' "$0" >&2; exit 2 ;;
  esac
done
[ "$reps" -ge 3 ] || { echo "run.sh: at least 3 repetitions" >&2; exit 2; }
[ "$seconds" -ge 20 ] || { echo "run.sh: real-time runs of at least 20 s" >&2; exit 2; }

log() { echo "run.sh: $*" >&2; }

./scripts/install-deps.sh --bench
log "building in $build (Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXACAST_TESTS=OFF -DVEXACAST_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target vexacast-play vexacast-station host_bench mpeg_decode_bench \
  vorbis_decode_bench equalizer_bench >/dev/null
play=$PWD/$build/tools/vexacast-play
station=$PWD/$build/tools/vexacast-station
hb=$PWD/$build/bench/host_bench

work=$(mktemp -d /tmp/vexacast-bench-XXXXXX)
chmod 755 "$work"  # Icecast runs as its own user and reads its configuration here
children=()
cleanup() {
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
results=$work/results
: >"$results"
record() { echo "$1 $2" >>"$results"; }  # name value, once per repetition

have() { command -v "$1" >/dev/null 2>&1; }

# ---- Media: the same signal for every decoder, two sweeping tones over pink noise ------------
log "generating media"
mp3=$work/bench.mp3
ogg=$work/bench.ogg
wav=$work/bench.wav
signal() { sox -n -r 44100 -c 2 -b 16 -t wav - synth "$1" sine 200-3000 sine 300-5000 synth pinknoise mix vol 0.5; }
# No LAME tag frame (-t): every decoder then starts at the same frame, so the medium's own
# lead-in is the same for the module and for the reference decode below.
signal 600 2>/dev/null | lame --quiet -b 128 -t - "$mp3"
signal 600 2>/dev/null | oggenc -Q -q 4 -s 1 -o "$ogg" -
# 20 s of the same for the instruction counts, which run some 50 times slower.
signal 20 2>/dev/null | lame --quiet -b 128 -t - "$work/short.mp3"
signal 20 2>/dev/null | oggenc -Q -q 4 -s 1 -o "$work/short.ogg" -
sox -n -r 44100 -c 2 -b 16 "$wav" synth 60 sine 440 sine 660 vol 0.5 2>/dev/null
mp3_seconds=600
# The media's own silence before the first sound, as a plain decode of the same library gives it.
lead_in() { "$hb" lead-in "$1" "$2" | sed 's/.*=//'; }
wav_lead=$(lead_in "$wav" 44)
mp3_lead=""
if have madplay; then
  madplay -q -o raw:"$work/mp3.raw" -t 0:00:02 "$mp3"
  mp3_lead=$(lead_in "$work/mp3.raw" 0)
fi
ogg_lead=""
if have oggdec; then
  (oggdec -Q -R -o - "$ogg" 2>/dev/null || true) | head -c 352800 >"$work/ogg.raw"
  ogg_lead=$(lead_in "$work/ogg.raw" 0)
fi

# ---- Stations -------------------------------------------------------------------------------
password() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
ice_port=$("$hb" free-port)
ice_source=$(password)
ice_admin=$(password)
ice_dir=$work/icecast
mkdir -p "$ice_dir/web" "$ice_dir/log"
chmod 755 "$ice_dir" "$ice_dir/web"
chmod 777 "$ice_dir/log"
cat >"$ice_dir/icecast.xml" <<EOF
<icecast>
  <limits><clients>20</clients><sources>2</sources><burst-size>65535</burst-size><source-timeout>10</source-timeout></limits>
  <authentication><source-password>$ice_source</source-password><admin-user>admin</admin-user><admin-password>$ice_admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$ice_port</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths><basedir>$ice_dir</basedir><logdir>$ice_dir/log</logdir><webroot>$ice_dir/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot></security>
</icecast>
EOF
printf '[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:%s/stream\nLength1=-1\nVersion=2\n' "$ice_port" \
  >"$ice_dir/web/listen.pls"
chmod 644 "$ice_dir/icecast.xml" "$ice_dir/web/listen.pls"
ice_admin_get() { curl -s -m 5 -u "admin:$ice_admin" "http://127.0.0.1:$ice_port/admin/$1"; }
log "starting Icecast on port $ice_port"
if [ "$(id -u)" -eq 0 ]; then
  # Icecast refuses to run as root.
  setpriv --reuid=icecast2 --regid="$(id -g icecast2)" --clear-groups icecast2 -c "$ice_dir/icecast.xml" >/dev/null 2>&1 &
else
  icecast2 -c "$ice_dir/icecast.xml" >/dev/null 2>&1 &
fi
children+=($!)
for _ in $(seq 100); do
  ice_admin_get listmounts >/dev/null && break
  sleep 0.1
done
ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$mp3" -c copy -content_type audio/mpeg \
  -ice_name "VexaCast Bench" -f mp3 "icecast://source:$ice_source@127.0.0.1:$ice_port/stream" &
children+=($!)
for _ in $(seq 100); do
  ice_admin_get listmounts | grep -q 'mount="/stream"' && break
  sleep 0.1
done
ice_admin_get listmounts | grep -q 'mount="/stream"' || { log "the Icecast mount did not come up"; exit 1; }
radio=127.0.0.1:$ice_port           # what a user types: the module fetches /listen.pls first
radio_url=http://127.0.0.1:$ice_port/stream

# A station that sends its burst and then nothing, holding the connection.
# 60,000 bytes: three whole metadata intervals of 16,000, more than the module's pre-buffer.
"$station" "$mp3" --quiet --stall-after 60000 >"$work/stall.port" &
children+=($!)
for _ in $(seq 100); do
  grep -q '^port' "$work/stall.port" && break
  sleep 0.1
done
stall=127.0.0.1:$(sed -n 's/^port //p' "$work/stall.port")

# ---- Quiet machine ----------------------------------------------------------------------------
load1() { cut -d' ' -f1 /proc/loadavg; }
if [ "$quiet_wait" -gt 0 ]; then
  deadline=$(($(date +%s) + quiet_wait * 60))
  while awk -v l="$(load1)" 'BEGIN { exit !(l >= 1) }' && [ "$(date +%s)" -lt "$deadline" ]; do
    log "load $(load1): waiting for a quiet machine"
    sleep 30
  done
fi
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- Measurements -----------------------------------------------------------------------------
decode() {  # name length command...: speed in times real time on one core (CPU time, not wall)
  local name=$1 length=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { log "$name failed: $(tail -n 3 "$work/err")"; return 0; }
  read -r wall user sys rss <"$work/time"
  record "$name.wall" "$wall"
  record "$name.speed" "$(awk -v l="$length" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    'BEGIN { print (c > 0 ? l / c : 0) }')"
}

gbench() {  # name binary filter [file]: one Google Benchmark pass; CPU ms and bytes/s per benchmark
  local name=$1 binary=$2 filter=$3
  shift 3
  "$binary" "$@" --benchmark_repetitions=1 --benchmark_filter="$filter" \
    --benchmark_out="$work/gb.csv" --benchmark_out_format=csv >/dev/null 2>"$work/err" ||
    { log "$name failed: $(tail -n 3 "$work/err")"; return 0; }
  awk -F, -v n="$name" '$1 ~ /^"BM_/ && $9 != "true" {
      gsub(/"/, "", $1); split($1, part, "/"); print n "." part[1] " " $4 " " $6 }' "$work/gb.csv" |
    while read -r key ms bytes; do
      record "$key.ms" "$ms"
      record "$key.bps" "$bytes"
    done
}

switches() {  # pid: voluntary context switches of all its threads, then of its main thread
  local pid=$1 total=0 n
  for status in /proc/"$pid"/task/*/status; do
    n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$status" 2>/dev/null || true)
    total=$((total + ${n:-0}))
  done
  echo "$total $(awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$pid"/status 2>/dev/null || echo 0)"
}

realtime() {  # name length command...: CPU per minute, pacing, switches per second, peak memory
  local name=$1 length=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" </dev/null &
  local timer=$! pid="" from to
  for _ in $(seq 200); do
    pid=$(pgrep -P "$timer" | head -n 1 || true)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  # The window: the middle half of the run, clear of start and end.
  sleep $((length / 4))
  from=$(switches "$pid")
  sleep $((length / 2))
  to=$(switches "$pid")
  kill -0 "$pid" 2>/dev/null || to=""  # ended inside the window: no rate to give
  if ! wait "$timer"; then
    log "$name failed: $(tail -n 3 "$work/err")"
    return 0
  fi
  read -r wall user sys rss <"$work/time"
  awk -v n="$name" -v l="$length" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" \
    -v f="$from" -v t="$to" -v span=$((length / 2)) 'BEGIN {
      split(f, a, " "); split(t, b, " ")
      print n ".cpu_min " (u + s) * 60 / l
      print n ".pace " w / l
      print n ".wall " w
      print n ".rss " r / 1024
      if (t != "") {
        print n ".ctx " (b[1] - a[1]) / span
        print n ".ctx_main " (b[2] - a[2]) / span
      }
    }' >>"$results"
}

idle_peer() {  # name command...: switches per second of a player waiting with nothing open
  local name=$1
  shift
  exec 3<>"$work/ctl.fifo"  # a control input that never speaks and never ends
  "$@" <&3 >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local from to
  from=$(switches "$pid")
  sleep 10
  to=$(switches "$pid")
  # mpg123 -R takes SIGTERM for a reason to spin, not to end: ask it on its control input first.
  echo QUIT >&3 || true
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null && sleep 0.5 && kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec 3>&-
  record "$name.ctx" "$(awk -v f="${from% *}" -v t="${to% *}" 'BEGIN { print (t - f) / 10 }')"
}
mkfifo "$work/ctl.fifo"

kv() { sed -n "s/.*\\b$2=\\([-0-9.]*\\).*/\\1/p" <<<"$1"; }  # text key: value of key=value

sound() {  # name target: StartCast to STATE_PLAYING and to the first sound
  local name=$1 out
  out=$("$hb" sound "$2" 2>"$work/err") || { log "$name failed: $(cat "$work/err")"; return 0; }
  for key in playing_ms sound_ms seen_ms silence_ms headers_ms buffered_ms; do
    record "$name.$key" "$(kv "$out" "$key")"
  done
}

exit_time() {  # name [target ms]
  local name=$1 out
  shift
  out=$("$hb" exit "$@" 2>"$work/err") || { log "$name failed: $(cat "$work/err")"; return 0; }
  record "$name.exit_ms" "$(kv "$out" exit_ms)"
}

first_byte() {
  local out
  out=$("$hb" first-byte 127.0.0.1 "$ice_port" /stream 2>"$work/err") || { log "first byte: $(cat "$work/err")"; return 0; }
  record client.audio_ms "$(kv "$out" audio_ms)"
  record client.first_byte_ms "$(kv "$out" first_byte_ms)"
}

module_idle() {
  local out
  out=$("$hb" idle 10 "$wav" 2>"$work/err") || { log "idle: $(cat "$work/err")"; return 0; }
  record idle.module.ctx "$(kv "$out" module_per_s)"
  record idle.process.ctx "$(kv "$out" process_per_s)"
}

# Each group is one row's set of runs; a repetition runs every member once, starting one member
# later each time, so that no program always runs first or right after another.
rotate() {  # rep command...: runs the commands, rotated by rep
  local rep=$1
  shift
  local count=$# i
  local list=("$@")
  for ((i = 0; i < count; i++)); do
    eval "${list[$(((i + rep) % count))]}" || true  # a missing player only leaves its cells empty
  done
}

# Instructions per decode of the 20 s files: the same on a busy machine as on a quiet one.
instructions() {  # name binary filter file
  local name=$1 binary=$2 filter=$3 file=$4 base
  have valgrind || return 0
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" "$file" --benchmark_repetitions=1 \
      --benchmark_min_time=0.001 --benchmark_filter="$1" --benchmark_out="$work/cg.csv" \
      --benchmark_out_format=csv 2>&1 >/dev/null | sed -n 's/.*I *refs: *//p' | tr -d ,
  }
  base=$(count '^NONE$')
  total=$(count "$filter")
  iterations=$(awk -F, '$1 ~ /^"BM_/ { print $2; exit }' "$work/cg.csv")
  [ -n "$base" ] && [ -n "$total" ] && [ -n "$iterations" ] &&
    record "$name.ir" "$(awk -v t="$total" -v b="$base" -v i="$iterations" 'BEGIN { printf "%.0f", (t - b) / i }')"
}
log "counting instructions with callgrind"
instructions cg.mpeg.adapter "$PWD/$build/bench/mpeg_decode_bench" '^BM_AdapterRead/3528$' "$work/short.mp3"
instructions cg.mpeg.bare "$PWD/$build/bench/mpeg_decode_bench" '^BM_BareLibmad/3528$' "$work/short.mp3"
instructions cg.vorbis.adapter "$PWD/$build/bench/vorbis_decode_bench" '^BM_AdapterRead/3528$' "$work/short.ogg"
instructions cg.vorbis.bare "$PWD/$build/bench/vorbis_decode_bench" '^BM_BareOvRead/3528$' "$work/short.ogg"

frames=$((seconds * 44100 / 1152))
for rep in $(seq "$reps"); do
  log "repetition $rep of $reps (load $(load1))"
  rotate "$rep" \
    "gbench mpeg $PWD/$build/bench/mpeg_decode_bench '^BM_(AdapterRead|BareLibmad)/3528\$' $mp3" \
    "decode mpeg.play $mp3_seconds $play --output virtual:1000 $mp3" \
    "have madplay && decode mpeg.madplay $mp3_seconds madplay -q -o raw:/dev/null $mp3" \
    "have mpg123 && decode mpeg.mpg123 $mp3_seconds mpg123 -q -t $mp3"
  rotate "$rep" \
    "gbench vorbis $PWD/$build/bench/vorbis_decode_bench '/3528\$' $ogg" \
    "have oggdec && decode vorbis.oggdec $mp3_seconds oggdec -Q -o /dev/null $ogg"
  gbench eq "$PWD/$build/bench/equalizer_bench" '^BM_(EqualizerProcess/randomGains:1|CopyBlock)$'
  rotate "$rep" \
    "realtime local.play $seconds $play --output virtual --for $seconds $mp3" \
    "realtime local.host $seconds $hb play $mp3 $seconds" \
    "have mpv && realtime local.mpv $seconds mpv --no-config --no-terminal --ao=null --vo=null --length=$seconds $mp3" \
    "have ffplay && SDL_AUDIODRIVER=dummy realtime local.ffplay $seconds ffplay -nodisp -autoexit -loglevel error -t $seconds $mp3"
  realtime wav.play "$seconds" "$play" --output virtual --for "$seconds" "$wav"
  rotate "$rep" \
    "realtime radio.play $seconds $play --output virtual --for $seconds $radio" \
    "realtime radio.host $seconds $hb play $radio $seconds" \
    "have mpv && realtime radio.mpv $seconds mpv --no-config --no-terminal --ao=null --vo=null --length=$seconds $radio_url" \
    "have mpg123 && realtime radio.mpg123 $seconds mpg123 -q -t -n $frames $radio_url"
  rotate "$rep" \
    "module_idle" \
    "have mpv && idle_peer idle.mpv mpv --no-config --no-terminal --idle=yes --ao=null --vo=null --input-terminal=no" \
    "have mpg123 && idle_peer idle.mpg123 mpg123 -R"
  rotate "$rep" "sound first.wav $wav" "sound first.mp3 $mp3" "sound first.ogg $ogg"
  rotate "$rep" "first_byte" "sound first.radio $radio"
  rotate "$rep" "exit_time exit.idle" "exit_time exit.file $mp3 1000" "exit_time exit.radio $radio 1000" \
    "exit_time exit.stall $stall 2500"
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- The table ----------------------------------------------------------------------------------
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
row() { local out="|" cell; for cell in "$@"; do out+=" $cell |"; done; echo "$out"; }

# Speeds in times real time on one core, from CPU time.
ms_speed() { [ -n "$1" ] && awk -v ms="$1" -v l="$mp3_seconds" 'BEGIN { printf "%.6g", l * 1000 / ms }' || true; }
mpeg_adapter=$(ms_speed "$(median mpeg.BM_AdapterRead.ms)")
mpeg_bare=$(ms_speed "$(median mpeg.BM_BareLibmad.ms)")
mpeg_play=$(median mpeg.play.speed)
mpeg_madplay=$(median mpeg.madplay.speed)
mpeg_mpg123=$(median mpeg.mpg123.speed)
vorbis_adapter=$(ms_speed "$(median vorbis.BM_AdapterRead.ms)")
vorbis_bare=$(ms_speed "$(median vorbis.BM_BareOvRead.ms)")
vorbis_oggdec=$(median vorbis.oggdec.speed)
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
local_mpv=$(median local.mpv.cpu_min)
radio_mpv=$(median radio.mpv.cpu_min)
mpv_ctx=$(median local.mpv.ctx)
radio_mpv_ctx=$(median radio.mpv.ctx)

{
echo "VexaCast benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'); $(lscpu | sed -n 's/^Model name: *//p' | head -n 1)," \
  "$(nproc) CPUs seen ($(cat /sys/fs/cgroup/cpu.max 2>/dev/null | awk '$1 != "max" { printf "cgroup quota %.1f cores, ", $1 / $2 }')load $load_start at the start, $load_end at the end);" \
  "Debian $(cat /etc/debian_version), kernel $(uname -r); $reps repetitions, medians; real-time runs of $seconds s."
echo
row "figure" "module" "value" "peer" "value" "module ÷ peer" "goal" "verdict / note"
row "---" "---" "---:" "---" "---:" "---:" "---" "---"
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
ir_row() {  # label adapter bare goal
  local a b
  a=$(median "$2.ir")
  b=$(median "$3.ir")
  row "$1" "adapter" "$( [ -n "$a" ] && awk -v v="$a" 'BEGIN { printf "%.1f M", v / 1e6 }' || printf missing)" "bare loop" \
    "$( [ -n "$b" ] && awk -v v="$b" 'BEGIN { printf "%.1f M", v / 1e6 }' || printf missing)" "$(ratio "$a" "$b")" "$4" \
    "as a speed: $(ratio "$b" "$a") of the bare loop"
}
ir_row "MPEG decode, instructions per decode of 20 s (callgrind; load does not change it)" cg.mpeg.adapter cg.mpeg.bare "≥ 0.95 as a speed"
ir_row "Ogg Vorbis decode, instructions per decode of 20 s (callgrind)" cg.vorbis.adapter cg.vorbis.bare "≥ 0.98 as a speed"
modules="play host"
module_name() { [ "$1" = play ] && printf "vexacast-play" || printf "module alone (host_bench play: a host that only waits)"; }
peer_pace() {  # kind peer
  if [ "$2" = mpg123 ]; then
    printf "mpg123 paced by the network: %s s wall for %d s of stream after the 4 s burst" "$(fmt "$(median radio.mpg123.wall)")" "$seconds"
  else
    printf "%s %s" "$2" "$(pace_note "$1.$2")"
  fi
}
# Calls "$1 kind what module peer" for each pair of a per-player row: vexacast-play against
# every peer of the medium, the module alone against mpv.
each_pair() {
  local kind what peers module peer
  for kind in local radio; do
    if [ $kind = local ]; then what="local MP3"; peers="mpv ffplay"; else what="radio from the local Icecast"; peers="mpv mpg123"; fi
    for module in $modules; do
      for peer in $peers; do
        [ $module = host ] && [ $peer != mpv ] && continue
        "$1" $kind "$what" $module $peer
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
each_pair cpu_row
m=$(median wav.play.cpu_min)
row "CPU s per minute of real-time playback, 60 s 44.1 kHz WAV" "vexacast-play" "$(fmt "$m" 2)" "(none)" "" "" \
  "< 0.5% of one core (0.30 s)" "$(verdict "$m" "<" 0.30); $(pace_note wav.play)"
each_pair ctx_row
mi=$(median idle.module.ctx)
for peer in mpv mpg123; do
  row "voluntary context switches per second, idle (stopped, nothing open)" "module threads (host_bench)" "$(fmt "$mi" 2)" \
    "$peer $( [ $peer = mpv ] && printf -- "--idle" || printf -- "-R")" "$(fmt "$(median idle.$peer.ctx)" 2)" "$(ratio "$mi" "$(median idle.$peer.ctx)")" "0" \
    "$(verdict "$mi" "<=" 0); whole host_bench process $(fmt "$(median idle.process.ctx)" 2)/s"
done
row "" "" "" "ffplay" "n/a" "" "" "ffplay has no idle mode"
row "StartCast to first sound, local WAV (ms)" "module" "$(fmt "$wav_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$wav_heard" "<=" 20); STATE_PLAYING at $(fmt "$(median first.wav.playing_ms)") ms; the recording shows it at $(fmt "$(median first.wav.seen_ms)") ms"
row "StartCast to first sound, local MP3 (ms)" "module" "$(fmt "$mp3_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$mp3_heard" "<=" 20); the medium's own $(fmt "$mp3_lead") ms lead-in left out; STATE_PLAYING at $(fmt "$(median first.mp3.playing_ms)") ms"
row "StartCast to first sound, local Ogg Vorbis (ms)" "module" "$(fmt "$ogg_heard" 1)" "(none)" "" "" "≤ 20" \
  "$(verdict "$ogg_heard" "<=" 20); STATE_PLAYING at $(fmt "$(median first.ogg.playing_ms)") ms"
row "StartCast to first sound, local station by its address (ms)" "module" "$(fmt "$radio_sound" 0)" \
  "plain client: first audio byte of /stream" "$(fmt "$client_audio" 0)" "$(ratio "$radio_sound" "$client_audio")" \
  "≤ 150 after the first audio byte" \
  "$(verdict "$radio_after_client" "<=" 150): $(fmt "$radio_after_client" 0) ms after the client's byte, $(fmt "$radio_after_own" 0) ms after the module's own first audio block; playlist+headers at $(fmt "$(median first.radio.headers_ms)" 0) ms, STATE_PLAYING at $(fmt "$(median first.radio.playing_ms)" 0) ms"
row "ExitVexaCast time (ms)" "idle" "$(fmt "$(median exit.idle.exit_ms)" 2)" "(none)" "" "" "" ""
row "" "playing a local MP3" "$(fmt "$(median exit.file.exit_ms)" 2)" "(none)" "" "" "" ""
row "" "playing the local station" "$(fmt "$(median exit.radio.exit_ms)" 0)" "(none)" "" "" "about 1 s (the source's stop)" \
  "$(verdict "$(median exit.radio.exit_ms)" "<=" 1100)"
row "" "stalled network (station silent after 60,000 bytes; exit 2.5 s after STATE_PLAYING)" "$(fmt "$(median exit.stall.exit_ms)" 0)" "(none)" "" "" "about 1 s (the source's stop)" \
  "$(verdict "$(median exit.stall.exit_ms)" "<=" 1100); the engine waits in the stream buffer's read (up to 3 s) before it sees the quit"
each_pair rss_row
row "peak resident memory while playing the WAV (MB)" "vexacast-play" "$(fmt "$(median wav.play.rss)")" "(none)" "" "" "< 16" \
  "$(verdict "$(median wav.play.rss)" "<" 16)"
row "equalizer, 16 KiB blocks of 44.1 kHz stereo (frames per second)" "Process, random gains" "$(mframes "$eq_process")" \
  "plain copy" "$(mframes "$eq_copy")" "$(ratio "$eq_process" "$eq_copy")" "(none)" \
  "$(awk -v b="$eq_process" 'BEGIN { if (b > 0) printf "%.0f × real time", b / 176400 }')"
} | tee "$build/bench/table.md"
cp "$results" "$build/bench/results.txt"
log "table in $build/bench/table.md, every measurement in $build/bench/results.txt"
