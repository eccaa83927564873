#!/usr/bin/env bash
# Makes the fuzzers' seed corpus, one folder per target under the output folder (default:
# fuzz/seeds): small media from sox, lame, ffmpeg and oggenc, and hand-written playlists, reply
# headers, metadata, URLs and directory replies. The same tools give the same bytes every time.
set -euo pipefail
out=${1:-$(dirname "$0")/seeds}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seeds() {  # seeds <target>: the target's folder; inputs kept there from past findings stay
  mkdir -p "$out/$1"
  dir="$out/$1"
}
text() {  # text <file> <printf format>: one hand-written seed, escapes as printf reads them
  printf "$2" > "$dir/$1"
}

# ---- WAV: the common layouts, then chunk walks a writer would not make.
seeds fuzz_wave_header
sox -D -n -r 8000 -c 1 -b 8 "$dir/mono8.wav" synth 0.03 sine 440
sox -D -n -r 44100 -c 2 -b 16 "$dir/stereo16.wav" synth 0.005 sine 440
sox -D -n -r 8000 -c 1 -b 24 "$dir/mono24-extensible.wav" synth 0.01 sine 440
sox -D -n -r 8000 -c 2 -b 24 -t wavpcm "$dir/stereo24-pcm.wav" synth 0.01 sine 440
sox -D -n -r 8000 -c 6 -b 16 "$dir/six-channels-extensible.wav" synth 0.005 sine 440
sox -D -n -r 8000 -c 1 -e floating-point -b 32 "$dir/mono-float.wav" synth 0.01 sine 440
ffmpeg -loglevel error -f lavfi -i "sine=f=440:r=96000:d=0.005" -ac 2 -c:a pcm_s16le \
  -y "$dir/stereo16-extensible-96k.wav"
ffmpeg -loglevel error -f lavfi -i "sine=f=440:r=11025:d=0.02" -metadata title=Seed \
  -c:a pcm_s16le -y "$dir/list-chunk.wav"
# "fmt " of 18 bytes, an odd-sized chunk with its pad byte, "data" declared beyond the file.
text odd-chunk.wav 'RIFF\044\0\0\0WAVEfmt \022\0\0\0\001\0\001\0\100\037\0\0\100\037\0\0\001\0\010\0\0\0junk\003\0\0\0abc\0data\377\377\377\377\200\201\202\203'
text data-first.wav 'RIFF\030\0\0\0WAVEdata\004\0\0\0\200\200\200\200fmt \020\0\0\0\001\0\002\0\104\254\0\0\020\261\002\0\004\0\020\0'

# ---- MPEG audio: layers II and III, MPEG 1, 2 and 2.5, CBR ("Info") and VBR ("Xing") headers.
seeds fuzz_mpeg_decoder
sox -D -n -r 44100 -c 2 -b 16 "$work/tone44.wav" synth 0.3 sine 330 sine 550
sox -D -n -r 16000 -c 1 -b 16 "$work/tone16.wav" synth 0.4 sine 440
sox -D -n -r 8000 -c 1 -b 16 "$work/tone8.wav" synth 0.6 sine 300
lame --quiet -V 9 "$work/tone44.wav" "$work/vbr44.mp3"
head -c 3000 "$work/vbr44.mp3" > "$dir/vbr-xing-44k-stereo.mp3"
lame --quiet -b 32 -m m "$work/tone16.wav" "$dir/cbr-info-16k-mono.mp3"
lame --quiet -b 8 -m m "$work/tone8.wav" "$dir/mpeg25-8k.mp3"
lame --quiet -b 32 -m j --add-id3v2 --tt Seed "$work/tone16.wav" "$work/id3.mp3"
head -c 1500 "$work/id3.mp3" > "$dir/id3v2-joint.mp3"
ffmpeg -loglevel error -i "$work/tone16.wav" -t 0.25 -c:a mp2 -b:a 32k -y "$work/layer2.mp2"
head -c 1200 "$work/layer2.mp2" > "$dir/layer2.mp2"

# ---- Xing headers as the frame's ancillary bits hold them: lame's own, then every field set.
seeds fuzz_xing_header
offset=$(grep -obUa Xing "$work/vbr44.mp3" | head -n 1 | cut -d: -f1)
tail -c +"$((offset + 1))" "$work/vbr44.mp3" | head -c 120 > "$dir/lame-vbr.xing"
text frames-only.xing 'Xing\0\0\0\001\0\0\001\000'
text all-fields.xing "Xing\\0\\0\\0\\017\\0\\0\\0\\144\\0\\0\\100\\0$(for i in $(seq 0 99); do printf '\\%03o' $((i * 255 / 100)); done)\\0\\0\\0\\144"
text short-toc.xing 'Xing\0\0\0\004\000\020\040'
# The same bytes as a medium's start and end: an ID3v2 tag with a footer; an APE tag (its header
# flagged) before an ID3v1 tag.
text id3v2-footer.tag 'ID3\004\000\020\000\000\000\004abcd3DI\004\000\020\000\000\000\004'
text ape-id3v1.tail "$(printf '%80s' audio)APETAGEX\320\007\000\000\050\000\000\000\001\000\000\000\000\000\000\200\000\000\000\000\000\000\000\000TAG$(printf '%125s' Title)"

# ---- Ogg Vorbis: mono and stereo at low quality, and one cut inside its audio.
seeds fuzz_vorbis_decoder
sox -D -n -r 8000 -c 1 -b 16 "$work/v8.wav" synth 0.3 sine 440
sox -D -n -r 22050 -c 2 -b 16 "$work/v22.wav" synth 0.1 sine 440 sine 660
oggenc -Q -s 1 -q -1 -o "$dir/mono-8k.ogg" "$work/v8.wav"
oggenc -Q -s 2 -q -1 -o "$dir/stereo-22k.ogg" "$work/v22.wav"
head -c 3500 "$dir/stereo-22k.ogg" > "$dir/stereo-cut.ogg"

# ---- Ogg streams: Vorbis and Opus, a chain of the two formats, a chain whose links change codec
# (Vorbis, FLAC, Opus, Vorbis), a cut inside a page.
seeds fuzz_ogg_stream
oggenc -Q -s 3 -q -1 -t One -a Seed -o "$work/link1.ogg" "$work/v8.wav"
oggenc -Q -s 4 -q -1 -t Two -a Seed -o "$work/link2.ogg" "$work/v22.wav"
cat "$work/link1.ogg" "$work/link2.ogg" > "$dir/vorbis-chain.ogg"
opusenc --quiet --bitrate 12 --title One "$work/v8.wav" "$dir/mono.opus"
head -c 2500 "$dir/vorbis-chain.ogg" > "$dir/vorbis-cut.ogg"
flac -s --ogg --serial-number=5 --no-padding -o "$work/flac-link.oga" "$work/v8.wav"
cat "$work/link1.ogg" "$work/flac-link.oga" "$dir/mono.opus" "$work/link2.ogg" > "$dir/codec-chain.ogg"

# ---- FLAC from the flac tool: native 16-bit mono with a seek table and 24-bit stereo without,
# a chain of two Ogg FLAC links, a stream joined inside a frame, an Ogg one cut inside a page and
# a chain of FLAC, Vorbis and FLAC links.
seeds fuzz_flac_stream
sox -D -n -r 22050 -c 2 -b 24 -t wavpcm "$work/f24.wav" synth 0.1 sine 440 sine 660
flac -s --no-padding -S 0.1s -o "$dir/mono-8k.flac" "$work/v8.wav"
flac -s --no-padding --no-seektable -o "$dir/stereo24-22k.flac" "$work/f24.wav"
flac -s --ogg --serial-number=1 --no-padding -o "$work/link1.oga" "$work/v8.wav"
flac -s --ogg --serial-number=2 --no-padding -o "$work/link2.oga" "$work/f24.wav"
cat "$work/link1.oga" "$work/link2.oga" > "$dir/chain.oga"
tail -c +200 "$dir/mono-8k.flac" > "$dir/joined.flac"
head -c 1500 "$dir/chain.oga" > "$dir/cut.oga"
cat "$work/link1.oga" "$work/link1.ogg" "$work/link2.oga" > "$dir/flac-vorbis-chain.oga"

# ---- AAC: ADTS from ffmpeg's encoder, stereo and mono, and one cut inside a frame.
seeds fuzz_aac_decoder
ffmpeg -loglevel error -i "$work/tone44.wav" -t 0.15 -c:a aac -b:a 64k -f adts -y "$dir/stereo-44k.aac"
ffmpeg -loglevel error -i "$work/tone16.wav" -t 0.2 -c:a aac -b:a 24k -f adts -y "$dir/mono-16k.aac"
head -c 700 "$dir/stereo-44k.aac" > "$dir/stereo-cut.aac"

# ---- MP4: the movie box at the end, at the front, fragmented; an iTunSMPB tag for the edit list;
# a cut file; ALAC and video, which are refused.
seeds fuzz_mp4_decoder
ffmpeg -loglevel error -i "$work/tone44.wav" -t 0.15 -c:a aac -b:a 64k -y "$dir/stereo-44k.m4a"
ffmpeg -loglevel error -i "$work/tone16.wav" -t 0.2 -c:a aac -b:a 24k -movflags +faststart -y "$dir/mono-16k-front.m4a"
ffmpeg -loglevel error -i "$work/tone44.wav" -t 0.1 -c:a aac -b:a 32k -movflags frag_keyframe+empty_moov \
  -frag_duration 50000 -y "$dir/fragmented.mp4"
ffmpeg -loglevel error -i "$work/tone16.wav" -t 0.15 -c:a aac -b:a 24k -use_editlist 0 -movflags use_metadata_tags \
  -metadata iTunSMPB=' 00000000 00000400 00000000 0000000000000960' -y "$dir/tagged.m4a"
head -c 1500 "$dir/mono-16k-front.m4a" > "$dir/front-cut.m4a"
ffmpeg -loglevel error -i "$work/tone16.wav" -t 0.05 -c:a alac -y "$dir/alac.m4a"
ffmpeg -loglevel error -f lavfi -i testsrc=size=16x16:rate=5:duration=0.4 -c:v mpeg4 -y "$dir/video.mp4"

# ---- What a stream carries: reply headers followed by the first bytes of each kind.
seeds fuzz_stream_content
{ printf 'ICY 200 OK\r\ncontent-type: audio/aacp\r\nicy-metaint:8192\r\n\r\n'; head -c 600 "$out/fuzz_aac_decoder/stereo-44k.aac"; } > "$dir/aacp.bin"
{ printf 'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n'; tail -c +200 "$out/fuzz_aac_decoder/stereo-44k.aac" | head -c 900; } > "$dir/generic-join.bin"
{ printf 'HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n'; head -c 400 "$out/fuzz_vorbis_decoder/mono-8k.ogg"; } > "$dir/ogg.bin"
{ printf 'HTTP/1.0 200 OK\nContent-Type: audio/mpeg; charset=x\n\n'; head -c 900 "$out/fuzz_mpeg_decoder/cbr-info-16k-mono.mp3"; } > "$dir/mpeg.bin"

# ---- Playlists: server entries, media entries skipped, CR LF, backslashes, no final line feed.
seeds fuzz_playlist_entry
text plain.pls '[playlist]\nNumberOfEntries=2\nFile1=http://127.0.0.1:8000/stream.mp3\nTitle1=Skipped\nFile2=http://127.0.0.1:8000\nLength2=-1\nVersion=2\n'
text crlf.pls '[playlist]\r\nfile1=http://radio.example.net:8080/\r\nTitle1=Radio\r\n'
text backslash.pls '[playlist]\nFile1=C:\\\\media\\\\a.mp3\nFile2=http://10.0.0.2:9000\\\\x\nFile3=10.0.0.3:8000/live\n'
text unended.pls '[playlist]\nFile1=http://host.example:8000'
text crlf-last.pls '[playlist]\r\nFile1=http://radio.example.net:8080/ \r\n'

# ---- M3U: plain, extended, CR LF, a byte-order mark, Latin-1, HLS.
seeds fuzz_m3u_playlist
text plain.m3u 'http://127.0.0.1:8000/live\n'
text extended.m3u '#EXTM3U\r\n#EXTINF:-1,Radio Fran\347aise\r\n/music/a.mp3\r\n#EXTINF:-1,Two\r\nhttps://radio.example:8443/two\r\n'
text bom.m3u8 '\357\273\277#EXTM3U\n  http://radio.example/x \t\nhttp://radio.example/y'
text hls.m3u8 '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhttp://radio.example/seg1.ts\n'

# ---- Reply headers: ICY and HTTP, CR LF and LF, intervals in every base and out of range.
seeds fuzz_icy_header
text icy.txt 'ICY 200 OK\r\nicy-notice1:<BR>Notice\r\nicy-name:Demo FM\r\nicy-genre:Jazz\r\nicy-br:128\r\nicy-metaint:16000\r\n\r\naudio'
text http-hex.txt 'HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint:0x1000\r\n\r\n'
text lf-octal.txt 'ICY 200 OK\nicy-metaint:010\n\n'
text huge.txt 'ICY 200 OK\r\nicy-metaint:99999999999999999999\r\nicy-metaint:1\r\n\r\n'
text none.txt 'ICY 401 Service Unavailable\r\nicy-name:x\r\n\r\n'

# ---- Metadata blocks: zero-padded to 16 bytes as servers send them.
seeds fuzz_metadata_title
text title.bin "StreamTitle='Artist - Song';StreamUrl='';\\0\\0\\0\\0\\0\\0\\0"
text notitle.bin 'StreamUrl=http://x/;\0\0\0\0\0\0\0\0\0\0\0\0'
text unended.bin 'StreamTitle=no zero byte at all'

# ---- SplitLines: first byte the maximum, second the separator, then the text.
seeds fuzz_split_lines
text lines-lf.txt '\010\nfirst\nsecond\n\nlast'
text lines-crlf.txt '\050\nICY 200 OK\r\nicy-name:x\r\n\r\n'
text columns.txt '\010\tname\tgenre\thttp://s:8000\t128\tfifth\tsixth'
text full.txt '\002\na\nb\nc\nd\n'
text negative.txt '\377\nx\n'

# ---- URLs and paths as SetCastURL receives them.
seeds fuzz_url_classifier
text server.txt '127.0.0.1:8000'
text slash.txt 'radio.example.net/'
text playlist.txt 'http://radio.example.net/listen.PLS'
text mp3.txt '/music/a.b/song.mp3'
text ogg.txt 'C:\\music.d\\song.ogg'
text http-wav.txt 'http://host/sound.wav'
text nodot.txt 'http://host\\path'

# ---- URLs as the directory client splits them.
seeds fuzz_split_url
text full.txt 'http://127.0.0.1:8080/wavorra/proflist.asp'
text noport.txt 'http://directory.example/wavorra/proflist.asp'
text bare.txt 'host:99999'
text protocol.txt 'http:/x'
text colons.txt 'a:b:c:d/e'

# ---- Directory replies.
seeds fuzz_channel_list
text list.txt 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n[list]\r\nJazz FM\tJazz\thttp://s:8000\t128\tSmooth\r\n0\r\nRock\tRock\thttp://r:8000\t-12x\t\r\n'
text lf.txt 'HTTP/1.0 200 OK\n[LIST]\nA\tB\tC\t2147483648\tE\tF\tG\tH\tI\n\nshort\tline\n'
text notfound.txt 'HTTP/1.0 404 Not Found\r\n\r\n[list]\na\tb\tc\t1\te\n'

# ---- What the callback window reads: reply headers and titles.
seeds fuzz_callback_texts
text icy.txt 'ICY 200 OK\r\nicy-name:Demo FM\r\nicy-metaint:8192\r\n\r\n'
text late-name.txt 'HTTP/1.0 200 OK\n1\n2\n3\n4\n5\n6\n7\nicy-name:too late\n'
text title.txt "streamtitle='Artist - Song';"
text bad.txt 'ICY'

# ---- HLS playlists: ffmpeg's HLS muxer live, fMP4, encrypted and as a master of two variants,
# then every tag the reader knows.
seeds fuzz_hls_playlist
hls=$work/hls
mkdir -p "$hls"
(cd "$hls" &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=14 -c:a aac -b:a 32k -f hls -hls_time 2 -hls_list_size 6 \
    -hls_flags delete_segments+omit_endlist live.m3u8 &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=5 -c:a aac -b:a 32k -f hls -hls_time 2 \
    -hls_segment_type fmp4 -hls_playlist_type vod -hls_fmp4_init_filename init.mp4 fmp4.m3u8 &&
  printf '0123456789abcdef' > key.bin && printf 'https://keys.example/k\nkey.bin\n' > key.info &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=5 -c:a aac -b:a 32k -f hls -hls_time 2 \
    -hls_key_info_file key.info -hls_segment_filename 'k%d.ts' key.m3u8 &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=5 -f lavfi -i sine=f=660:d=5 -map 0:a -map 1:a -c:a aac \
    -b:a:0 32k -b:a:1 96k -f hls -hls_time 2 -master_pl_name master.m3u8 -var_stream_map 'a:0 a:1' 'v%v.m3u8')
cp "$hls/live.m3u8" "$hls/fmp4.m3u8" "$hls/key.m3u8" "$hls/master.m3u8" "$dir/"
text tags.m3u8 '#EXTM3U\r\n#EXT-X-VERSION:7\r\n#EXT-X-TARGETDURATION:4\r\n#EXT-X-MEDIA-SEQUENCE:10\r\n#EXT-X-DISCONTINUITY-SEQUENCE:3\r\n#EXT-X-PLAYLIST-TYPE:EVENT\r\n#EXT-X-START:TIME-OFFSET=-8,PRECISE=YES\r\n#EXT-X-MAP:URI="init.mp4",BYTERANGE="720@0"\r\n#EXT-X-KEY:METHOD=AES-128,URI="../k1",IV=0x000102030405060708090A0B0C0D0E0F\r\n#EXTINF:4,One - Song\r\n#EXT-X-BYTERANGE:1000@720\r\nall.mp4\r\n#EXTINF:4,\r\n#EXT-X-BYTERANGE:500\r\nall.mp4\r\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://x",KEYFORMAT="com.apple.streamingkeydelivery"\r\n#EXT-X-KEY:METHOD=AES-128,URI="//keys.example/k2?x=1"\r\n#EXT-X-DISCONTINUITY\r\n#EXTINF:4.5,Two\r\n/b.mp4\r\n#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:4\r\nhttps://cdn.example/c.mp4#f\r\n'
text renditions.m3u8 '#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aac",NAME="English",AUTOSELECT=YES,DEFAULT=YES,URI="en/a.m3u8"\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aac",NAME="Deutsch",DEFAULT=NO,URI="de/a.m3u8"\n#EXT-X-STREAM-INF:BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1000000,CODECS="avc1.4d401e,mp4a.40.2",AUDIO="aac"\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=65000,CODECS="mp4a.40.5"\n?audio=1\n'

# ---- HLS segments of ffmpeg's muxer (the first byte chooses the container; an MP4's init section
# follows its length): TS with AAC and with MP3, fMP4, and packed AAC behind an ID3 tag.
seeds fuzz_hls_segment
segments=$work/segments
mkdir -p "$segments"
(cd "$segments" &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=2 -c:a aac -b:a 32k -f hls -hls_time 1 -hls_playlist_type vod \
    -hls_segment_filename 'aac%d.ts' aac.m3u8 &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=2 -c:a libmp3lame -b:a 32k -f hls -hls_time 1 \
    -hls_playlist_type vod -hls_segment_filename 'mp3%d.ts' mp3.m3u8 &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=2 -c:a aac -b:a 32k -f hls -hls_time 1 -hls_playlist_type vod \
    -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4 -hls_segment_filename 'f%d.m4s' f.m3u8 &&
  ffmpeg -loglevel error -f lavfi -i sine=f=440:d=1 -c:a aac -b:a 32k -f adts packed.aac)
{ printf '\000'; cat "$segments/aac0.ts"; } > "$dir/aac.ts"
{ printf '\000'; cat "$segments/mp30.ts"; } > "$dir/mp3.ts"
init_size=$(stat -c %s "$segments/init.mp4")
{ printf '\001'; perl -e 'print pack("V", $ARGV[0])' "$init_size"; cat "$segments/init.mp4" "$segments/f0.m4s"; } \
  > "$dir/fmp4.bin"
{ printf '\002ID3\004\000\000\000\000\000\017TIT2\000\000\000\005\000\000\003Song'; cat "$segments/packed.aac"; } > "$dir/packed.aac"

# ---- ID3v2 tags: v2.4 with a title, an artist and the packed-audio timestamp; v2.3 with a UTF-16
# title, unsynchronised; lame's own tag at an MP3's head.
seeds fuzz_id3_frames
text v24-priv.id3 'ID3\004\000\000\000\000\000\134TIT2\000\000\000\005\000\000\003Now\000TPE1\000\000\000\004\000\000\000ArtPRIV\000\000\000\065\000\000com.apple.streaming.transportStreamTimestamp\000\000\000\000\001\000\001\137\220'
text v23-unsync.id3 'ID3\003\000\200\000\000\000\034TIT2\000\000\000\011\000\000\001\377\000\376A\000\377\000\000\000\000\000\000\000'
head -c 400 "$out/fuzz_mpeg_decoder/id3v2-joint.mp3" > "$dir/lame.id3"
# lame's ReplayGain TXXX frames, each string UTF-16 with its own mark.
lame --quiet -b 32 --tv 'TXXX=REPLAYGAIN_TRACK_GAIN=-6.00 dB' --tv 'TXXX=REPLAYGAIN_TRACK_PEAK=0.5' \
  "$work/tone16.wav" "$work/replaygain.mp3"
head -c 400 "$work/replaygain.mp3" > "$dir/replaygain.id3"

# ---- A local file's head: each kind, one behind an ID3v2 tag.
seeds fuzz_media_head
cp "$out/fuzz_mpeg_decoder/id3v2-joint.mp3" "$out/fuzz_wave_header/mono8.wav" "$out/fuzz_mp4_decoder/video.mp4" \
  "$out/fuzz_flac_stream/cut.oga" "$out/fuzz_vorbis_decoder/mono-8k.ogg" "$dir/"
{ head -c 400 "$out/fuzz_mpeg_decoder/id3v2-joint.mp3"; head -c 1200 "$out/fuzz_aac_decoder/stereo-44k.aac"; } > "$dir/tagged.aac"
