#!/usr/bin/env bash
# The side-by-side benchmark suite: the module next to the players a user would pick instead. It
# installs the players (scripts/install-deps.sh --bench), builds in Release mode, generates its
# media, starts a local Icecast station fed by ffmpeg in real time and a stalling demo station,
# then runs every measurement of a row alternately, REPS times, and prints one Markdown table of
# medians with the ratio module / peer. The hls group adds a live HLS station: ffmpeg writes it
# into a folder that a local nginx serves.
#
# Usage: [BENCH_ONLY=GROUP,...] bench/run.sh [-n REPS] [-s SECONDS] [-b BUILD-DIR] [-q MINUTES]
#   -n  repetitions of every measurement (default 3, at least 3)
#   -s  length of each real-time playback (default 60)
#   -b  build folder (default build-bench)
#   -q  wait up to MINUTES for a 1-minute load average below 1 before measuring (default 0)
# BENCH_ONLY runs only the rows of the groups it names (comma-separated; unset: all, about 50
# minutes) and the table shows only those rows:
#   decode        MPEG, Ogg Vorbis, AAC (ADTS and MP4), Opus and FLAC decode speed, the equalizer
#   instructions  instructions per decode (callgrind)
#   playback      CPU, context switches and memory of real-time playback (most of the time)
#   idle          context switches of the idle module and players
#   local-start   StartCast to first sound of local files
#   radio-start   StartCast to first sound of stations, with a burst and without one
#   local-stop    ExitVexaCast idle and while a local file plays
#   radio-stop    ExitVexaCast and StopCast while a station plays and while it stalls
#   hls           a live HLS station: CPU, context switches and memory of real-time playback,
#                 and StartCast to first sound beside a plain client's playlist and segment
# BENCH_ONLY=radio-stop,radio-start takes a few minutes; BENCH_ONLY=hls about 3½ minutes a
# repetition.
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
    *) sed -n '9,27p' "$0" >&2; exit 2 ;;
  esac
done
[ "$reps" -ge 3 ] || { echo "run.sh: at least 3 repetitions" >&2; exit 2; }
[ "$seconds" -ge 20 ] || { echo "run.sh: real-time runs of at least 20 s" >&2; exit 2; }
all_groups="decode instructions playback idle local-start radio-start local-stop radio-stop hls"
only=${BENCH_ONLY:-}
only=${only//,/ }
for group in $only; do
  [[ " $all_groups " == *" $group "* ]] || { echo "run.sh: no group $group (groups: $all_groups)" >&2; exit 2; }
done
want() { [ -z "$only" ] || [[ " $only " == *" $1 "* ]]; }

log() { echo "run.sh: $*" >&2; }

./scripts/install-deps.sh --bench
log "building in $build (Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXACAST_TESTS=OFF -DVEXACAST_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target vexacast-play vexacast-station host_bench mpeg_decode_bench \
  vorbis_decode_bench stream_decode_bench flac_decode_bench equalizer_bench paced_libmad >/dev/null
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
record() {  # name value, once per repetition; a value a run did not give is left out
  if [ -n "$2" ]; then
    echo "$1 $2" >>"$results"
  fi
}

have() { command -v "$1" >/dev/null 2>&1; }

# ---- Media: the same signal for every decoder, two sweeping tones over pink noise ------------
log "generating media"
mp3=$work/bench.mp3
ogg=$work/bench.ogg
aac=$work/bench.aac
m4a=$work/bench.m4a
opus=$work/bench.opus
flac16=$work/bench16.flac
flac24=$work/bench24.flac
wav=$work/bench.wav
signal() { sox -R -n -r 44100 -c 2 -b 16 -t wav - synth "$1" sine 200-3000 sine 300-5000 synth pinknoise mix vol 0.5; }
# The stations serve the MP3, so it is always made; the rest only for the groups that use it.
# No LAME tag frame (-t): every decoder then starts at the same frame, so the medium's own
# lead-in is the same for the module and for the reference decode below.
signal 600 2>/dev/null | lame --quiet -b 128 -t - "$mp3"
one_second=16000  # bytes of one second of the 128 kbit/s stream
if want decode || want local-start; then
  signal 600 2>/dev/null | oggenc -Q -q 4 -s 1 -o "$ogg" -
fi
if want decode || want hls; then
  signal 600 2>/dev/null | ffmpeg -nostdin -loglevel error -y -i - -c:a aac -b:a 128k -f adts "$aac"
fi
if want decode; then
  signal 600 2>/dev/null | opusenc --quiet --bitrate 128 - "$opus"
  signal 600 2>/dev/null | ffmpeg -nostdin -loglevel error -y -i - -c:a aac -b:a 128k "$m4a"
  # FLAC: the same signal at 16 bits, and 120 s of it at 24 bits and 96 kHz (dithered to 16).
  signal 600 2>/dev/null | flac -s --ignore-chunk-sizes -o "$flac16" - 2>/dev/null
  sox -R -n -r 96000 -c 2 -b 24 -t wav - synth 120 sine 200-3000 sine 300-5000 synth pinknoise mix vol 0.5 2>/dev/null |
    flac -s --ignore-chunk-sizes -o "$flac24" - 2>/dev/null
fi
if want instructions; then
  # 20 s of the same for the instruction counts, which run some 50 times slower.
  signal 20 2>/dev/null | lame --quiet -b 128 -t - "$work/short.mp3"
  signal 20 2>/dev/null | oggenc -Q -q 4 -s 1 -o "$work/short.ogg" -
fi
if want playback || want idle || want local-start; then
  sox -R -n -r 44100 -c 2 -b 16 "$wav" synth 60 sine 440 sine 660 vol 0.5 2>/dev/null
fi
mp3_seconds=600
# The media's own silence before the first sound, as a plain decode of the same library gives it.
lead_in() { "$hb" lead-in "$1" "$2" | sed 's/.*=//'; }
wav_lead=""
mp3_lead=""
ogg_lead=""
if want local-start; then
  wav_lead=$(lead_in "$wav" 44)
  if have madplay; then
    madplay -q -o raw:"$work/mp3.raw" -t 0:00:02 "$mp3"
    mp3_lead=$(lead_in "$work/mp3.raw" 0)
  fi
  if have oggdec; then
    (oggdec -Q -R -o - "$ogg" 2>/dev/null || true) | head -c 352800 >"$work/ogg.raw"
    ogg_lead=$(lead_in "$work/ogg.raw" 0)
  fi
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
  <mount type="normal"><mount-name>/nob</mount-name><burst-size>0</burst-size></mount>
</icecast>
EOF
printf '[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:%s/stream\nLength1=-1\nVersion=2\n' "$ice_port" \
  >"$ice_dir/web/listen.pls"
# The same stream on a mount without a burst: a new listener gets it from now on, in real time.
printf '[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:%s/nob\nLength1=-1\nVersion=2\n' "$ice_port" \
  >"$ice_dir/web/nob.pls"
chmod 644 "$ice_dir/icecast.xml" "$ice_dir/web/listen.pls" "$ice_dir/web/nob.pls"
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
feed() {  # mount: ffmpeg sends the MP3 to the mount in real time, looping
  ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$mp3" -c copy -content_type audio/mpeg \
    -ice_name "VexaCast Bench" -f mp3 "icecast://source:$ice_source@127.0.0.1:$ice_port$1" &
  children+=($!)
  for _ in $(seq 100); do
    ice_admin_get listmounts | grep -q "mount=\"$1\"" && break
    sleep 0.1
  done
  ice_admin_get listmounts | grep -q "mount=\"$1\"" || { log "the Icecast mount $1 did not come up"; exit 1; }
}
feed /stream
radio=127.0.0.1:$ice_port           # what a user types: the module fetches /listen.pls first
radio_url=http://127.0.0.1:$ice_port/stream
if want radio-start; then
  feed /nob
fi
nob_icecast=http://127.0.0.1:$ice_port/nob.pls

demo_station() {  # port-file option...: starts the demo station, which writes "port N" to port-file
  "$station" "$mp3" --quiet "${@:2}" >"$1" &
  children+=($!)
  for _ in $(seq 100); do
    grep -q '^port' "$1" && break
    sleep 0.1
  done
}
# A station that sends its burst and then nothing, holding the connection.
# 60,000 bytes: three whole metadata intervals of 16,000, more than the module's pre-buffer.
demo_station "$work/stall.port" --stall-after 60000
stall=127.0.0.1:$(sed -n 's/^port //p' "$work/stall.port")
# A station that sends no burst: from the first byte on, only as fast as it plays.
demo_station "$work/nob.port" --burst 0
nob_port=$(sed -n 's/^port //p' "$work/nob.port")
nob_station=127.0.0.1:$nob_port

# A live HLS station: ffmpeg cuts the AAC, looping, into 2 s MPEG-TS segments in real time and
# keeps the last six in the playlist; nginx serves the folder. The AAC is copied, not encoded
# again, so that the writer takes next to no CPU from the players measured beside it.
if want hls; then
  hls_dir=$work/hls
  mkdir -p "$hls_dir/web" "$hls_dir/temp"
  hls_port=$("$hb" free-port)
  # One process in the foreground, as the current user: nothing outside the work folder.
  cat >"$hls_dir/nginx.conf" <<EOF
daemon off;
master_process off;
pid $hls_dir/nginx.pid;
error_log $hls_dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $hls_dir/temp; proxy_temp_path $hls_dir/temp; fastcgi_temp_path $hls_dir/temp;
  uwsgi_temp_path $hls_dir/temp; scgi_temp_path $hls_dir/temp;
  types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$hls_port;
    root $hls_dir/web;
    location / { add_header Cache-Control no-cache; }
  }
}
EOF
  nginx=nginx
  [ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
  log "starting nginx on port $hls_port and the live HLS writer"
  "$nginx" -p "$hls_dir" -c "$hls_dir/nginx.conf" -e "$hls_dir/error.log" >/dev/null 2>&1 &
  children+=($!)
  ffmpeg -nostdin -loglevel error -re -stream_loop -1 -i "$aac" -c copy -f hls -hls_time 2 -hls_list_size 6 \
    -hls_flags delete_segments "$hls_dir/web/live.m3u8" &
  children+=($!)
  hls_path=/live.m3u8
  hls_url=http://127.0.0.1:$hls_port$hls_path
  # Measured once the playlist is full: a live player then starts three target durations from
  # its end, as it would on a station that has been on for a while.
  for _ in $(seq 300); do
    [ "$(curl -s -m 2 "$hls_url" | grep -c '^#EXTINF')" -ge 6 ] && break
    sleep 0.1
  done
  [ "$(curl -s -m 2 "$hls_url" | grep -c '^#EXTINF')" -ge 6 ] ||
    { log "the HLS station did not come up: $(tail -n 3 "$hls_dir/error.log" 2>/dev/null)"; exit 1; }
fi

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

# One Google Benchmark run of three interleaved repetitions: CPU ms and bytes/s of each, for
# every benchmark. A single decode of a few seconds swings by a third on this kind of machine.
gbench() {  # name binary filter [file]
  local name=$1 binary=$2 filter=$3
  shift 3
  "$binary" "$@" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=false --benchmark_filter="$filter" \
    --benchmark_out="$work/gb.csv" --benchmark_out_format=csv >/dev/null 2>"$work/err" ||
    { log "$name failed: $(tail -n 3 "$work/err")"; return 0; }
  awk -F, -v n="$name" '$1 ~ /^"BM_/ && $1 !~ /_(mean|median|stddev|cv)"$/ && $9 != "true" {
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

hb_keys() {  # name mode keys args...: one host_bench run, the given keys of its line recorded
  local name=$1 mode=$2 keys=$3 out key
  shift 3
  out=$("$hb" "$mode" "$@" 2>"$work/err") || { log "$name failed: $(cat "$work/err")"; return 0; }
  for key in $keys; do
    record "$name.$key" "$(kv "$out" "$key")"
  done
}
sound() {  # name target: StartCast to STATE_PLAYING and to the first sound
  hb_keys "$1" sound "playing_ms sound_ms seen_ms silence_ms headers_ms buffered_ms" "$2"
}
exit_time() { hb_keys "$1" exit exit_ms "${@:2}"; }  # name [target ms]
stop_time() { hb_keys "$1" stop "stopped_ms threads_ms return_ms" "${@:2}"; }  # name target ms
first_byte() {  # name port path [bytes]: a plain client on 127.0.0.1
  hb_keys "$1" first-byte "audio_ms first_byte_ms bytes_ms" 127.0.0.1 "${@:2}"
}
first_segment() {  # name port path: a plain HLS client on 127.0.0.1, the playlist and its live segment
  hb_keys "$1" first-segment "playlist_ms segment_first_ms segment_ms segment_bytes" 127.0.0.1 "${@:2}"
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
if want instructions; then
  log "counting instructions with callgrind"
  instructions cg.mpeg.adapter "$PWD/$build/bench/mpeg_decode_bench" '^BM_AdapterRead/3528$' "$work/short.mp3"
  instructions cg.mpeg.bare "$PWD/$build/bench/mpeg_decode_bench" '^BM_BareLibmad/3528$' "$work/short.mp3"
  instructions cg.vorbis.adapter "$PWD/$build/bench/vorbis_decode_bench" '^BM_AdapterRead/3528$' "$work/short.ogg"
  instructions cg.vorbis.bare "$PWD/$build/bench/vorbis_decode_bench" '^BM_BareOvRead/3528$' "$work/short.ogg"
fi

frames=$((seconds * 44100 / 1152))
for rep in $(seq "$reps"); do
  log "repetition $rep of $reps (load $(load1))"
  if want decode; then
    rotate "$rep" \
      "gbench mpeg $PWD/$build/bench/mpeg_decode_bench '^BM_(AdapterRead|BareLibmad)/3528\$' $mp3" \
      "decode mpeg.play $mp3_seconds $play --output virtual:1000 $mp3" \
      "have madplay && decode mpeg.madplay $mp3_seconds madplay -q -o raw:/dev/null $mp3" \
      "have mpg123 && decode mpeg.mpg123 $mp3_seconds mpg123 -q -t $mp3"
    rotate "$rep" \
      "gbench vorbis $PWD/$build/bench/vorbis_decode_bench '/3528\$' $ogg" \
      "have oggdec && decode vorbis.oggdec $mp3_seconds oggdec -Q -o /dev/null $ogg"
    rotate "$rep" \
      "gbench stream $PWD/$build/bench/stream_decode_bench '/3528\$' $aac $opus $m4a" \
      "decode aac.ffmpeg $mp3_seconds ffmpeg -nostdin -loglevel error -i $aac -f null -" \
      "decode m4a.ffmpeg $mp3_seconds ffmpeg -nostdin -loglevel error -i $m4a -f null -" \
      "decode opus.ffmpeg $mp3_seconds ffmpeg -nostdin -loglevel error -c:a libopus -i $opus -f null -"
    rotate "$rep" \
      "gbench flac $PWD/$build/bench/flac_decode_bench '/3528\$' $flac16 $flac24" \
      "decode flac16.ffmpeg $mp3_seconds ffmpeg -nostdin -loglevel error -i $flac16 -f null -" \
      "decode flac24.ffmpeg 120 ffmpeg -nostdin -loglevel error -i $flac24 -f null -"
    gbench eq "$PWD/$build/bench/equalizer_bench" '^BM_(EqualizerProcess/randomGains:1|CopyBlock)$'
  fi
  if want playback; then
    rotate "$rep" \
      "realtime local.play $seconds $play --output virtual --for $seconds $mp3" \
      "realtime local.host $seconds $hb play $mp3 $seconds" \
      "realtime local.paced $seconds $PWD/$build/bench/paced_libmad $mp3 $seconds" \
      "have mpv && realtime local.mpv $seconds mpv --no-config --no-terminal --ao=null --vo=null --length=$seconds $mp3" \
      "have ffplay && SDL_AUDIODRIVER=dummy realtime local.ffplay $seconds ffplay -nodisp -autoexit -loglevel error -t $seconds $mp3"
    realtime wav.play "$seconds" "$play" --output virtual --for "$seconds" "$wav"
    rotate "$rep" \
      "realtime radio.play $seconds $play --output virtual --for $seconds $radio" \
      "realtime radio.host $seconds $hb play $radio $seconds" \
      "have mpv && realtime radio.mpv $seconds mpv --no-config --no-terminal --ao=null --vo=null --length=$seconds $radio_url" \
      "have mpg123 && realtime radio.mpg123 $seconds mpg123 -q -t -n $frames $radio_url"
  fi
  if want idle; then
    rotate "$rep" \
      "module_idle" \
      "have mpv && idle_peer idle.mpv mpv --no-config --no-terminal --idle=yes --ao=null --vo=null --input-terminal=no" \
      "have mpg123 && idle_peer idle.mpg123 mpg123 -R"
  fi
  if want local-start; then
    rotate "$rep" "sound first.wav $wav" "sound first.mp3 $mp3" "sound first.ogg $ogg"
  fi
  if want radio-start; then
    rotate "$rep" "first_byte client $ice_port /stream" "sound first.radio $radio"
    # Without a burst the module's pre-buffer fills at the stream's pace: the client also times
    # one second of audio, the earliest a one-second pre-buffer can be complete.
    rotate "$rep" "first_byte nob.station.client $nob_port /stream $one_second" "sound nob.station $nob_station"
    rotate "$rep" "first_byte nob.icecast.client $ice_port /nob $one_second" "sound nob.icecast $nob_icecast"
  fi
  if want local-stop; then
    rotate "$rep" "exit_time exit.idle" "exit_time exit.file $mp3 1000"
  fi
  if want radio-stop; then
    rotate "$rep" "exit_time exit.radio $radio 1000" "exit_time exit.stall $stall 2500" \
      "stop_time stop.radio $radio 1000" "stop_time stop.stall $stall 2500"
  fi
  if want hls; then
    rotate "$rep" \
      "realtime hls.play $seconds $play --output virtual --for $seconds $hls_url" \
      "realtime hls.host $seconds $hb play $hls_url $seconds" \
      "have mpv && realtime hls.mpv $seconds mpv --no-config --no-terminal --ao=null --vo=null --length=$seconds $hls_url"
    rotate "$rep" "first_segment hls.client $hls_port $hls_path" "sound first.hls $hls_url"
  fi
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- The table ------------------------------------------------------------------------------
missing=""
for p in madplay mpg123 mpv ffplay oggdec valgrind; do
  have $p || missing="$missing $p"
done
{
  echo "meta.date $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "meta.machine $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) CPUs seen, Debian $(cat /etc/debian_version), kernel $(uname -r)"
  echo "meta.load $load_start at the start, $load_end at the end"
  echo "meta.reps $reps"
  echo "meta.only $only"
  echo "meta.one_second $one_second"
  echo "meta.seconds $seconds"
  echo "meta.mp3_seconds $mp3_seconds"
  echo "meta.wav_lead $wav_lead"
  echo "meta.mp3_lead $mp3_lead"
  echo "meta.ogg_lead $ogg_lead"
  echo "meta.missing${missing:- }"
} >>"$results"
cp "$results" "$build/bench/results.txt"
bench/table.sh "$build/bench/results.txt" | tee "$build/bench/table.md"
log "table in $build/bench/table.md, every measurement in $build/bench/results.txt"
