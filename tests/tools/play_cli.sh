#!/usr/bin/env bash
# vexacast-play as a script sees it: exit statuses, one-line errors, the recording of a whole file.
set -u
play=$1
station=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

sox -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 1 sine 440 2>/dev/null || fail "sox"
"$play" --output virtual:8 --record "$work/rec.wav" "$work/a.wav" >/dev/null || fail "natural end should exit 0"
data=$(( $(stat -c %s "$work/rec.wav") - 44 ))
[ "$data" -ge 176400 ] || fail "recording holds $data bytes, less than the file's 176400"

"$play" --output virtual:8 --events "$work/a.wav" > "$work/events.txt" || fail "events run"
grep -q '"name":"MSG_STATE","data":3,"state":"STATE_PLAYING"' "$work/events.txt" || fail "no playing event"
grep -q '"name":"MSG_STATE","data":1,"state":"STATE_ENDED"' "$work/events.txt" || fail "no end event"
grep -q '"sampleRate":44100' "$work/events.txt" || fail "no format record"

err=$("$play" --output virtual nodot 2>&1 >/dev/null); status=$?
[ $status -eq 1 ] || fail "refused URL should exit 1, got $status"
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "one-line error expected: $err"

printf 'not a wave' > "$work/bad.wav"
"$play" --output virtual "$work/bad.wav" 2>/dev/null; status=$?
[ $status -eq 1 ] || fail "unopenable medium should exit 1, got $status"

"$play" --volume 500 "$work/a.wav" 2>/dev/null; status=$?
[ $status -eq 2 ] || fail "bad option should exit 2, got $status"
VEXACAST_OUTPUT=pulse "$play" "$work/a.wav" 2>/dev/null; status=$?
[ $status -eq 2 ] || fail "bad setting should exit 2, got $status"

"$play" --output virtual:4 --for 0.5 "$work/a.wav" >/dev/null || fail "--for should exit 0"
"$play" --help | grep -q -- "--output" || fail "help"
# A station that drops its listener is started again with --reconnect.
lame --quiet -b 128 "$work/a.wav" "$work/a.mp3" || fail "lame"
"$station" "$work/a.mp3" --port 0 --quiet --close-after 40000 > "$work/port" &
station_pid=$!
for _ in $(seq 50); do grep -q '^port ' "$work/port" && break; sleep 0.1; done
port=$(awk '/^port /{print $2}' "$work/port")
"$play" --output virtual:2 --events --reconnect --for 4 "127.0.0.1:$port" > "$work/radio.txt" 2>/dev/null
kill $station_pid 2>/dev/null
plays=$(grep -c '"state":"STATE_PLAYING"' "$work/radio.txt")
[ "$plays" -ge 2 ] || fail "expected the station to be started again, saw $plays plays"
grep -q '"name":"MSG_HTTP_STATUS".*"text":"VexaCast Demo Station"' "$work/radio.txt" || fail "no station name event"

echo ok
