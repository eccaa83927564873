#!/usr/bin/env bash
# vexacast-play as a script sees it: exit statuses, one-line errors, the recording of a whole file.
set -u
play=$1
station=$2
work=$(mktemp -d)
station_pid=""
# A failing check leaves no station behind: it would hold the test runner's output open.
trap '[ -n "$station_pid" ] && kill $station_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

sox -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 1 sine 440 2>/dev/null || fail "sox"
"$play" --output virtual:8 --record "$work/rec.wav" "$work/a.wav" >/dev/null || fail "natural end should exit 0"
data=$(( $(stat -c %s "$work/rec.wav") - 44 ))
[ "$data" -ge 176400 ] || fail "recording holds $data bytes, less than the file's 176400"

"$play" --output virtual:8 --events "$work/a.wav" > "$work/events.txt" || fail "events run"
grep -q '"name":"MSG_STATE","data":3,"state":"STATE_PLAYING"' "$work/events.txt" || fail "no playing event"
grep -q '"name":"MSG_STATE","data":1,"state":"STATE_ENDED"' "$work/events.txt" || fail "no end event"
grep -q '"sampleRate":44100' "$work/events.txt" || fail "no format record"

err=$("$play" --output virtual localhost:8000 2>&1 >/dev/null); status=$?
[ $status -eq 1 ] || fail "refused URL should exit 1, got $status"
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "one-line error expected: $err"

# A failed open is told at once, in one line on stderr, well before the open limit (5 s for a
# local file, 45 s through the network).
# expect_failure WHAT LINE MS ARGS...: exit status 1, stderr exactly "vexacast-play: LINE", and
# no more than MS milliseconds from start to exit.
expect_failure() {
  local what=$1 line=$2 limit=$3
  shift 3
  local start end err status
  start=$(date +%s%N)
  err=$(timeout 60 "$play" "$@" 2>&1 >/dev/null); status=$?
  end=$(date +%s%N)
  [ $status -eq 1 ] || fail "$what should exit 1, got $status ($err)"
  [ "$err" = "vexacast-play: $line" ] || fail "$what: expected \"vexacast-play: $line\", got \"$err\""
  [ $(( (end - start) / 1000000 )) -le "$limit" ] ||
    fail "$what took $(( (end - start) / 1000000 )) ms, not told at once"
}

printf 'not a wave' > "$work/bad.wav"
expect_failure "unopenable medium" "cannot open $work/bad.wav: not a playable medium" 4000 --output virtual "$work/bad.wav"
expect_failure "missing file" "cannot open $work/missing.mp3: no such file" 4000 --output virtual "$work/missing.mp3"
expect_failure "missing file, with --events" "cannot open $work/missing.wav: no such file" 4000 --output virtual --events "$work/missing.wav"
sox -n -r 22050 -c 6 -b 16 "$work/six.wav" synth 0.2 sine 440 2>/dev/null && oggenc -Q -o "$work/six.ogg" "$work/six.wav" ||
  fail "six channels"
expect_failure "six-channel Vorbis" "cannot open $work/six.ogg: 6 channels are not supported" 4000 --output virtual "$work/six.ogg"

# An MP4 file of AAC plays at its own rate; one of another codec is refused, naming it.
ffmpeg -nostdin -loglevel error -y -i "$work/a.wav" -ar 48000 -c:a aac -b:a 96k "$work/a.m4a" || fail "ffmpeg m4a"
"$play" --output virtual:8 --events --record "$work/m4a.wav" "$work/a.m4a" > "$work/m4a.txt" 2>&1 ||
  fail "the .m4a: $(cat "$work/m4a.txt")"
grep -q '"sampleRate":48000' "$work/m4a.txt" || fail "the .m4a played at no 48000 Hz: $(head -c 2000 "$work/m4a.txt")"
[ $(( $(stat -c %s "$work/m4a.wav") - 44 )) -ge 192000 ] || fail "less than the .m4a's second was recorded"
ffmpeg -nostdin -loglevel error -y -i "$work/a.wav" -c:a alac "$work/alac.m4a" || fail "ffmpeg alac"
expect_failure "an ALAC .m4a" "cannot open $work/alac.m4a: the MP4 holds ALAC audio, which is not supported" 4000 --output virtual "$work/alac.m4a"

# A path is quoted with its control characters shown, never sent to the terminal as they are.
expect_failure "a path with an escape sequence" 'cannot open '"$work"'/\x1B[2Jx.mp3: no such file' 4000 --output virtual "$work/"$'\e[2J'"x.mp3"

# A recording that cannot be made is refused before anything plays (exit 2); one whose writes
# fail ends the run (exit 1). One line each, naming the file and the reason.
# expect_record_failure WHAT STATUS FILE REASON
expect_record_failure() {
  local err status
  err=$(timeout 60 "$play" --output virtual:8 --record "$3" "$work/a.wav" 2>&1 >/dev/null); status=$?
  [ $status -eq "$2" ] || fail "$1 should exit $2, got $status ($err)"
  [ "$err" = "vexacast-play: cannot record to $3: $4" ] || fail "$1: got \"$err\""
}
expect_record_failure "a recording in a missing directory" 2 "$work/no/such/dir/x.wav" "No such file or directory"
expect_record_failure "a recording onto a directory" 2 "$work" "Is a directory"
expect_record_failure "a recording onto a full device" 1 /dev/full "No space left on device"
[ ! -e "$work/no" ] || fail "a refused recording left something behind"

"$play" --volume 500 "$work/a.wav" 2>/dev/null; status=$?
[ $status -eq 2 ] || fail "bad option should exit 2, got $status"
VEXACAST_OUTPUT=pulse "$play" "$work/a.wav" 2>/dev/null; status=$?
[ $status -eq 2 ] || fail "bad setting should exit 2, got $status"

"$play" --output virtual:4 --for 0.5 "$work/a.wav" >/dev/null || fail "--for should exit 0"
"$play" --help | grep -q -- "--output" || fail "help"
lame --quiet -b 128 "$work/a.wav" "$work/a.mp3" || fail "lame"

# start_station ARGS...: the demo station on a free port, its pid in $station_pid, port in $port.
# start_station_of FILE ARGS...: the same, sending FILE instead of the MP3.
start_station() { start_station_of "$work/a.mp3" "$@"; }
start_station_of() {
  local file=$1
  shift
  : > "$work/port"
  "$station" "$file" --port 0 --quiet "$@" > "$work/port" &
  station_pid=$!
  for _ in $(seq 50); do grep -q '^port ' "$work/port" && break; sleep 0.1; done
  port=$(awk '/^port /{print $2}' "$work/port")
  [ -n "$port" ] || fail "the station did not start"
}

# Error statuses: a media file URL tells the number, a station's error has none.
start_station --status-line "HTTP/1.0 404 Not Found"
expect_failure "HTTP 404 on a media file" "HTTP 404 from 127.0.0.1:$port" 5000 --output virtual "http://127.0.0.1:$port/tone.mp3"
expect_failure "HTTP 404 from a station" "HTTP error from 127.0.0.1:$port" 5000 --output virtual "127.0.0.1:$port"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null
start_station --status-line "HTTP/1.0 400 Bad Request"
expect_failure "HTTP 400 on a media file" "HTTP 400 from 127.0.0.1:$port" 5000 --output virtual "http://127.0.0.1:$port/tone.mp3"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null

# A station that answers but sends no MPEG audio.
start_station --garbage-after-header --speed 4
expect_failure "a station without audio" "the station sent no MPEG audio" 15000 --output virtual "127.0.0.1:$port"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null

# A station whose stream no decoder takes is refused at once, naming what it sends.
start_station --garbage-after-header --content-type audio/x-ms-wma
expect_failure "a station of an unsupported kind" "the station sends audio/x-ms-wma, which is not supported" 60000 --output virtual "127.0.0.1:$port"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null

# AAC and Ogg Opus stations play at their own rates, told in the format record, and are recorded;
# so does an AAC station that calls its stream audio/mpeg.
ffmpeg -nostdin -loglevel error -y -i "$work/a.wav" -c:a aac -b:a 96k -f adts "$work/a.aac" || fail "ffmpeg aac"
opusenc --quiet "$work/a.wav" "$work/a.opus" || fail "opusenc"
for kind in "aac audio/aac 44100" "opus audio/ogg 48000" "aac audio/mpeg 44100"; do
  set -- $kind
  start_station_of "$work/a.$1" --content-type "$2" --speed 4
  "$play" --output virtual:4 --events --record "$work/$1.wav" --for 2 "127.0.0.1:$port" > "$work/$1.txt" 2>&1 ||
    fail "the $1 station: $(cat "$work/$1.txt")"
  kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null
  grep -q "\"sampleRate\":$3" "$work/$1.txt" || fail "the $1 station played at no $3 Hz: $(head -c 2000 "$work/$1.txt")"
  [ $(( $(stat -c %s "$work/$1.wav") - 44 )) -gt 0 ] || fail "nothing of the $1 station was recorded"
done

# An HLS playlist of an encryption the module does not play is refused for it; a playlist on disk
# that is not there is named.
start_station --hls
expect_failure "an HLS playlist" "127.0.0.1 encrypts its segments with SAMPLE-AES, which is not supported" 5000 --output virtual "http://127.0.0.1:$port/live.m3u8"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null
expect_failure "a missing playlist on disk" "cannot open $work/missing.m3u: no such file" 4000 --output virtual "$work/missing.m3u"

# A station's name and titles never reach the terminal as commands: the escapes are shown.
start_station --name $'\e]0;owned\a' --title $'\e[2Jcleared' --speed 4
"$play" --output virtual:4 --for 3 "127.0.0.1:$port" > "$work/hostile.txt" 2>&1 || fail "hostile station run"
kill $station_pid 2>/dev/null; wait $station_pid 2>/dev/null
grep -aqF 'Station: \x1B]0;owned\x07' "$work/hostile.txt" || fail "no escaped station name: $(cat -v "$work/hostile.txt")"
grep -aqF '\x1B[2Jcleared' "$work/hostile.txt" || fail "no escaped title: $(cat -v "$work/hostile.txt")"
! grep -aq $'\e]\|\e\[2J\|\a' "$work/hostile.txt" || fail "a station's escape reached the terminal: $(cat -v "$work/hostile.txt")"

# A station that drops its listener is started again with --reconnect.
start_station --close-after 40000
"$play" --output virtual:2 --events --reconnect --for 4 "127.0.0.1:$port" > "$work/radio.txt" 2>/dev/null
kill $station_pid 2>/dev/null
plays=$(grep -c '"state":"STATE_PLAYING"' "$work/radio.txt")
[ "$plays" -ge 2 ] || fail "expected the station to be started again, saw $plays plays"
grep -q '"name":"MSG_HTTP_STATUS".*"text":"VexaCast Demo Station"' "$work/radio.txt" || fail "no station name event"

echo ok
