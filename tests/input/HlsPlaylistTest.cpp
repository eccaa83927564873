/*
 * Checks how HLS playlist text is read, from single attributes and numbers up to whole master and
 * media playlists, and how the start segment and the variant order are chosen from the result. The
 * input is either strings written out in the tests or playlists that the ffmpeg command line
 * writes into a temporary directory, so those tests need a shell and ffmpeg with its AAC encoder.
 * ReadHlsPlaylist returns one value with an error, its line, a master flag and both kinds of
 * playlist; the tests look at the error before they use the contents. Segments refer to keys and
 * maps by index into the playlist's lists, with -1 for none. The tests share no state, so they can
 * run in any order.
 */
#include "input/HlsPlaylist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "input/HlsAttributeList.h"
#include "input/HlsLiveEdge.h"
#include "input/HlsVariantChoice.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// Copies the bytes one for one with no text conversion, so the line ends reach the reader just as
// ffmpeg wrote them.
std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> bytes = media::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The segment URIs, one text, for comparing whole playlists in a table.
std::string Uris(const HlsMediaPlaylist& playlist)
{
    std::string uris;
    for (const HlsSegment& segment : playlist.segments) {
        // The space goes in front of a URI once there is text before it, so two segments give
        // "a.ts b.ts" with nothing at either end, and a playlist without segments gives an empty
        // string.
        uris += (uris.empty() ? "" : " ") + segment.uri;
    }
    return uris;
}

TEST(HlsAttributes, ListsAsTagsWriteThem)
{
    // The attributes are the expected names and values in the order of the list. They are compared
    // only when ok is true, so the refused rows leave them empty.
    struct Case {
        const char* list;
        bool ok;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    // The accepted rows fix three rules: a comma inside quotes does not split the list, the quotes
    // are not part of the value, and a space after a separating comma is skipped. So
    // CODECS="mp4a.40.2,avc1.4d401e" stays one attribute. An empty quoted value and an empty list
    // are both valid, the latter giving no attributes.
    const Case cases[] = {
        {"BANDWIDTH=64000,CODECS=\"mp4a.40.2,avc1.4d401e\",AUDIO=\"aac\"", true,
         {{"BANDWIDTH", "64000"}, {"CODECS", "mp4a.40.2,avc1.4d401e"}, {"AUDIO", "aac"}}},
        {"METHOD=AES-128,URI=\"https://k.example/key?a=1,b=2\",IV=0x0F", true,
         {{"METHOD", "AES-128"}, {"URI", "https://k.example/key?a=1,b=2"}, {"IV", "0x0F"}}},
        {"TIME-OFFSET=-12.5, PRECISE=YES", true, {{"TIME-OFFSET", "-12.5"}, {"PRECISE", "YES"}}},
        {"URI=\"\"", true, {{"URI", ""}}},
        {"", true, {}},
        {"URI=\"init.mp4", false, {}},          // a quote left open
        {"URI=\"a\"b,X=1", false, {}},          // text after the closing quote
        {"NAME=a\"b", false, {}},               // a quote inside an unquoted value
        {"bandwidth=1", false, {}},             // names are upper case
        {"BANDWIDTH", false, {}},               // no '='
        {"=1", false, {}},                      // no name
        {"BANDWIDTH=1,", false, {}},            // a trailing comma
    };
    for (const Case& c : cases) {
        std::vector<HlsAttribute> attributes;
        ASSERT_EQ(ReadHlsAttributes(c.list, &attributes), c.ok) << c.list;
        // What a refused list leaves in the output is deliberately not checked, so callers get no
        // promise about it here.
        if (!c.ok) {
            continue;
        }
        // Copied into pairs because std::pair brings its own comparison and GoogleTest can print
        // it, so a mismatch shows both lists.
        std::vector<std::pair<std::string, std::string>> read;
        for (const HlsAttribute& a : attributes) {
            read.emplace_back(a.name, a.value);
        }
        EXPECT_EQ(read, c.attributes) << c.list;
    }
}

TEST(HlsAttributes, NumbersAndHexadecimal)
{
    struct DecimalCase {
        const char* text;
        bool ok;
        uint64_t value;
    };
    // The two long rows sit on either side of the 64-bit limit: 2^64 - 1 is read and 2^64 is
    // refused instead of wrapping to 0. The 21-digit row has the value 1 and is still refused, so
    // leading zeros count towards the length; 20 digits are enough for the largest value. Signs,
    // spaces and trailing letters are refused too, with no partial result.
    for (const DecimalCase& c : std::vector<DecimalCase>{{"0", true, 0},
                                                         {"64000", true, 64000},
                                                         {"18446744073709551615", true, UINT64_MAX},
                                                         {"18446744073709551616", false, 0},
                                                         {"000000000000000000001", false, 0},  // 21 digits
                                                         {"", false, 0},
                                                         {"-1", false, 0},
                                                         {"12a", false, 0},
                                                         {" 1", false, 0}}) {
        uint64_t value = 0;
        EXPECT_EQ(ReadHlsDecimal(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    struct FloatCase {
        const char* text;
        // Whether a leading minus is accepted. The text -12.5 appears twice below, once with each
        // setting, and is read only when this is true.
        bool allowSign;
        bool ok;
        double value;
    };
    const std::string manyNines(400, '9');  // outlives the table, which holds its characters
    // A digit is needed on at least one side of the point, so "2." and ".5" are read and "." is
    // not. Exponents and words such as inf are refused, although the C library's own number
    // parsing would take them. The 400 nines are plain digits but exceed the largest double, about
    // 1.8e308, so they must fail and not come back as infinity.
    for (const FloatCase& c : std::vector<FloatCase>{{"1.996911", false, true, 1.996911},
                                                     {"10", false, true, 10},
                                                     {"2.", false, true, 2},
                                                     {".5", false, true, 0.5},
                                                     {"-12.5", true, true, -12.5},
                                                     {"-12.5", false, false, 0},
                                                     {"1e3", false, false, 0},
                                                     {".", false, false, 0},
                                                     {"inf", false, false, 0},
                                                     {manyNines.c_str(), false, false, 0}}) {
        double value = 0;
        EXPECT_EQ(ReadHlsFloat(c.text, c.allowSign, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // Left uninitialised on purpose of the checks below: 16 bytes hold 32 hexadecimal digits, and
    // a shorter number must be padded by the reader itself.
    uint8_t iv[16];
    // The number is aligned to the right, as a big-endian integer: "0x1" puts 1 into the last byte
    // and zeros in front of it. Aligning it to the left would give a different IV and so a wrong
    // first block on decryption.
    ASSERT_TRUE(ReadHlsHex("0x1", iv, sizeof iv));
    EXPECT_EQ(iv[15], 1);
    EXPECT_EQ(iv[14], 0);
    // Exactly 32 digits fill the array from iv[0] to iv[15]. The prefix may have a capital X, and
    // the digits may mix upper and lower case.
    ASSERT_TRUE(ReadHlsHex("0XA0B1c2d3e4f5061728394a5b6c7d8e9F", iv, sizeof iv));
    EXPECT_EQ(iv[0], 0xA0);
    EXPECT_EQ(iv[15], 0x9F);
    // The same value as above with one more leading zero. It would still fit into 16 bytes, but
    // the digits are counted, so it is refused. The three checks after it refuse a prefix with no
    // digits, a letter that is not hexadecimal and a number without the prefix.
    EXPECT_FALSE(ReadHlsHex("0x0A0B1c2d3e4f5061728394a5b6c7d8e9F", iv, sizeof iv));  // 33 digits
    EXPECT_FALSE(ReadHlsHex("0x", iv, sizeof iv));
    EXPECT_FALSE(ReadHlsHex("0xG1", iv, sizeof iv));
    EXPECT_FALSE(ReadHlsHex("1234", iv, sizeof iv));
}

TEST(IsHlsText, HeaderFirstAndAnHlsTag)
{
    struct Case {
        const char* text;
        bool hls;
    };
    // The header has to come first, and a tag starting with #EXT-X- has to be there as well;
    // EXTINF alone is not enough, because plain extended M3U files use it too. A UTF-8 byte order
    // mark before the header, CR LF line ends and a last line without an end are all accepted. Tag
    // names are matched by case, so #ext-x-version does not count.
    const Case cases[] = {
        {"#EXTM3U\n#EXT-X-VERSION:3\n", true},
        {"\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:2,\r\na.ts\r\n#EXT-X-ENDLIST", true},
        {"#EXTM3U\n#EXTINF:-1,Radio\nhttp://a.example/x\n", false},  // a plain extended M3U
        {"#EXT-X-VERSION:3\n#EXTM3U\n", false},
        {"http://a.example/x\n#EXT-X-ENDLIST\n", false},
        {"#EXTM3U\n#ext-x-version:3\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHlsText(c.text), c.hls) << c.text;
    }
}

// ffmpeg's HLS muxer as a live encoder leaves the playlist: a window of six segments, the older
// ones deleted, no EXT-X-ENDLIST.
TEST(ReadHlsPlaylist, LivePlaylistOfTheHlsMuxer)
{
    media::TempDir dir;
    // 20 s of sound cut at 2 s makes about ten segments, and a list of six must then have dropped
    // the oldest, which is what makes the media sequence positive below. Changing into the
    // directory first keeps the URIs in the playlist bare file names, such as live7.ts.
    ASSERT_TRUE(media::Run("cd '" + dir.path() + "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=20 "
                           "-c:a aac -b:a 64k -f hls -hls_time 2 -hls_list_size 6 "
                           "-hls_flags delete_segments+omit_endlist live.m3u8"));
    const std::string text = ReadText(dir.File("live.m3u8"));
    ASSERT_TRUE(IsHlsText(text));
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_EQ(playlist.error, HlsError::None) << text;
    ASSERT_FALSE(playlist.master);
    const HlsMediaPlaylist& media = playlist.mediaPlaylist;
    EXPECT_EQ(media.targetDuration, 2u);
    EXPECT_FALSE(media.endList);
    ASSERT_EQ(media.segments.size(), 6u);
    EXPECT_GT(media.mediaSequence, 0u);
    for (size_t i = 0; i < media.segments.size(); ++i) {
        const HlsSegment& segment = media.segments[i];
        // Only the first number is written in the playlist, and the reader counts on from it.
        // ffmpeg puts the same number into the file name, so the next check confirms the count
        // against the files themselves.
        EXPECT_EQ(segment.sequence, media.mediaSequence + i);
        EXPECT_EQ(segment.uri, "live" + std::to_string(segment.sequence) + ".ts");
        EXPECT_TRUE(std::filesystem::exists(dir.File(segment.uri))) << segment.uri;
        EXPECT_GT(segment.duration, 0);
        // Segments are cut between AAC frames of 1024 samples, about 23 ms at 44.1 kHz, so a
        // length can pass 2 s by a little.
        EXPECT_LE(segment.duration, 2.1);
        // No key and no map tag came before the segment, which is shown as -1 and not as index 0,
        // since 0 would be the first entry of the list.
        EXPECT_EQ(segment.key, -1);
        EXPECT_EQ(segment.map, -1);
    }
    // The live edge: at least three target durations of sound from the first segment played,
    // fewer from the one after it.
    const size_t start = HlsStartSegment(media);
    double fromStart = 0;
    for (size_t i = start; i < media.segments.size(); ++i) {
        fromStart += media.segments[i].duration;
    }
    // 6.0 is three times the target duration of 2 checked above. With segments of about 2 s the
    // start is near index 3 of 6, or one earlier if the last three add up to slightly less than 6
    // s.
    EXPECT_GE(fromStart, 6.0);
    // Taking the start segment's own length away gives what would remain from the next one.
    // Together the two bounds pin the start to the latest segment that still leaves enough sound.
    EXPECT_LT(fromStart - media.segments[start].duration, 6.0);
}

TEST(ReadHlsPlaylist, FragmentedMp4PlaylistOfTheHlsMuxer)
{
    media::TempDir dir;
    // 7 s cut at 2 s gives pieces of about 2, 2, 2 and 1 s, hence the four segments expected
    // below. The vod type keeps them all in the list and closes it with EXT-X-ENDLIST.
    ASSERT_TRUE(media::Run("cd '" + dir.path() + "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=7 "
                           "-c:a aac -b:a 64k -f hls -hls_time 2 -hls_segment_type fmp4 "
                           "-hls_playlist_type vod index.m3u8"));
    HlsPlaylist playlist = ReadHlsPlaylist(ReadText(dir.File("index.m3u8")));
    ASSERT_EQ(playlist.error, HlsError::None);
    const HlsMediaPlaylist& media = playlist.mediaPlaylist;
    EXPECT_TRUE(media.endList);
    EXPECT_EQ(media.type, HlsPlaylistType::Vod);
    ASSERT_EQ(media.maps.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.File(media.maps[0].uri))) << media.maps[0].uri;
    // A map tag without BYTERANGE stands for the whole file, so the range is marked as not present
    // instead of having a length of 0.
    EXPECT_FALSE(media.maps[0].range.present);
    ASSERT_GE(media.segments.size(), 4u);
    double total = 0;
    for (const HlsSegment& segment : media.segments) {
        // The map tag is written once ahead of the first segment and stays in force, so they share
        // entry 0.
        EXPECT_EQ(segment.map, 0);
        EXPECT_TRUE(std::filesystem::exists(dir.File(segment.uri))) << segment.uri;
        total += segment.duration;
    }
    // The tolerance leaves room for whole AAC frames and encoder padding, which make the sum
    // differ a little from the 7 s asked for.
    EXPECT_NEAR(total, 7.0, 0.1);
    EXPECT_EQ(HlsStartSegment(media), 0u);
}

TEST(ReadHlsPlaylist, MasterPlaylistOfTheHlsMuxerWithTwoVariants)
{
    media::TempDir dir;
    // Each entry of the stream map makes one variant with its own media playlist, and %v becomes
    // the variant's index, which gives out_0.m3u8 and out_1.m3u8. The bit rates of 32k and 96k are
    // far enough apart to make the order of bandwidths certain.
    ASSERT_TRUE(media::Run("cd '" + dir.path() + "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=5 "
                           "-f lavfi -i sine=f=660:d=5 -map 0:a -map 1:a -c:a aac -b:a:0 32k -b:a:1 96k "
                           "-f hls -hls_time 2 -master_pl_name master.m3u8 -var_stream_map 'a:0 a:1' "
                           "out_%v.m3u8"));
    const std::string text = ReadText(dir.File("master.m3u8"));
    ASSERT_TRUE(IsHlsText(text));
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    ASSERT_EQ(playlist.error, HlsError::None) << text;
    ASSERT_TRUE(playlist.master);
    const HlsMasterPlaylist& master = playlist.masterPlaylist;
    ASSERT_EQ(master.variants.size(), 2u);
    EXPECT_EQ(master.variants[0].uri, "out_0.m3u8");
    EXPECT_EQ(master.variants[1].uri, "out_1.m3u8");
    EXPECT_LT(master.variants[0].bandwidth, master.variants[1].bandwidth);
    EXPECT_EQ(master.variants[1].codecs, std::vector<std::string>{"mp4a.40.2"});
    // The result is a list of indexes into master.variants, best choice first. A limit of 0 works
    // as no limit, so the higher bandwidth leads.
    EXPECT_EQ(ChooseHlsVariants(master, 0), (std::vector<size_t>{1, 0}));
    // With the limit one below the second variant's bandwidth, only the first fits and moves to
    // the front. The one above the limit is kept at the end and not dropped, so a caller still has
    // it to fall back on.
    EXPECT_EQ(ChooseHlsVariants(master, master.variants[1].bandwidth - 1), (std::vector<size_t>{0, 1}));
    // The variant URIs are relative to the master playlist, and here that is the same directory,
    // so they can be opened as file names.
    for (const HlsVariant& variant : master.variants) {
        HlsPlaylist media = ReadHlsPlaylist(ReadText(dir.File(variant.uri)));
        EXPECT_EQ(media.error, HlsError::None) << variant.uri;
        EXPECT_FALSE(media.master);
        EXPECT_FALSE(media.mediaPlaylist.segments.empty());
    }
}

TEST(ReadHlsPlaylist, EncryptedPlaylistOfTheHlsMuxer)
{
    media::TempDir dir;
    // An AES-128 key is 16 bytes, stored raw in the file and not as hexadecimal text.
    ASSERT_TRUE(media::WriteFile(dir.File("key.bin"), std::vector<uint8_t>(16, 0x42)));
    // The first line of ffmpeg's key info file is the URI it writes into the playlist, and the
    // second is the path it reads the key from. They differ here, which lets the test see that the
    // playlist gives the URI and not the local path.
    std::string info = "https://keys.example/live/key.bin\n" + dir.File("key.bin") + "\n";
    ASSERT_TRUE(media::WriteFile(dir.File("key.info"), std::vector<uint8_t>(info.begin(), info.end())));
    ASSERT_TRUE(media::Run("cd '" + dir.path() + "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=5 "
                           "-c:a aac -f hls -hls_time 2 -hls_key_info_file key.info "
                           "-hls_flags omit_endlist x.m3u8"));
    HlsPlaylist playlist = ReadHlsPlaylist(ReadText(dir.File("x.m3u8")));
    ASSERT_EQ(playlist.error, HlsError::None);
    const HlsMediaPlaylist& media = playlist.mediaPlaylist;
    // A key tag stays in force until the next one, so a single entry serves the whole playlist and
    // the segments below all point to index 0.
    ASSERT_EQ(media.keys.size(), 1u);
    EXPECT_EQ(media.keys[0].method, HlsKeyMethod::Aes128);
    EXPECT_EQ(media.keys[0].uri, "https://keys.example/live/key.bin");
    ASSERT_FALSE(media.segments.empty());
    for (const HlsSegment& segment : media.segments) {
        EXPECT_EQ(segment.key, 0);
    }
}

// The examples of the protocol's own description, and what each one's tags give.
TEST(ReadHlsPlaylist, ExamplesOfTheProtocol)
{
    HlsPlaylist simple = ReadHlsPlaylist(
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-VERSION:3\n#EXTINF:9.009,\n"
        "http://media.example.com/first.ts\n#EXTINF:9.009,\nhttp://media.example.com/second.ts\n"
        "#EXTINF:3.003,\nhttp://media.example.com/third.ts\n#EXT-X-ENDLIST\n");
    ASSERT_EQ(simple.error, HlsError::None);
    EXPECT_EQ(simple.mediaPlaylist.targetDuration, 10u);
    EXPECT_TRUE(simple.mediaPlaylist.endList);
    EXPECT_EQ(Uris(simple.mediaPlaylist),
              "http://media.example.com/first.ts http://media.example.com/second.ts http://media.example.com/third.ts");
    // Reached only through the third EXTINF, so it also shows that durations stay with their own
    // segments.
    EXPECT_DOUBLE_EQ(simple.mediaPlaylist.segments[2].duration, 3.003);

    // The blank line after the header tags is skipped. Numbering starts at the given 2680, so the
    // third segment has 2680 + 2 = 2682.
    HlsPlaylist live = ReadHlsPlaylist(
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXT-X-MEDIA-SEQUENCE:2680\n\n"
        "#EXTINF:7.975,\nhttps://priv.example.com/fileSequence2680.ts\n#EXTINF:7.941,\n"
        "https://priv.example.com/fileSequence2681.ts\n#EXTINF:7.975,\nhttps://priv.example.com/fileSequence2682.ts\n");
    ASSERT_EQ(live.error, HlsError::None);
    EXPECT_FALSE(live.mediaPlaylist.endList);
    EXPECT_EQ(live.mediaPlaylist.segments[0].sequence, 2680u);
    EXPECT_EQ(live.mediaPlaylist.segments[2].sequence, 2682u);

    HlsPlaylist encrypted = ReadHlsPlaylist(
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:7794\n#EXT-X-TARGETDURATION:15\n\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://priv.example.com/key.php?r=52\"\n\n"
        "#EXTINF:2.833,\nhttp://media.example.com/fileSequence52-A.ts\n#EXTINF:15.0,\n"
        "http://media.example.com/fileSequence52-B.ts\n#EXTINF:13.333,\nhttp://media.example.com/fileSequence52-C.ts\n\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://priv.example.com/key.php?r=53\"\n\n"
        "#EXTINF:15.0,\nhttp://media.example.com/fileSequence53-A.ts\n");
    ASSERT_EQ(encrypted.error, HlsError::None);
    const HlsMediaPlaylist& e = encrypted.mediaPlaylist;
    ASSERT_EQ(e.keys.size(), 2u);
    EXPECT_EQ(e.keys[1].uri, "https://priv.example.com/key.php?r=53");
    // An absent IV is reported as such and not as sixteen zero bytes, because the protocol then
    // takes the segment's media sequence number as the IV.
    EXPECT_FALSE(e.keys[0].hasIv);
    // The second key tag stands between the third and fourth segments, so index 2 still has key 0
    // and index 3 has key 1. A new key does not restart the numbering: 7794 + 3 = 7797.
    EXPECT_EQ(e.segments[2].key, 0);
    EXPECT_EQ(e.segments[3].key, 1);
    EXPECT_EQ(e.segments[3].sequence, 7797u);

    HlsPlaylist master = ReadHlsPlaylist(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1000000\nhttp://example.com/low.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2560000,AVERAGE-BANDWIDTH=2000000\nhttp://example.com/mid.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=7680000,AVERAGE-BANDWIDTH=6000000\nhttp://example.com/hi.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=65000,CODECS=\"mp4a.40.5\"\nhttp://example.com/audio-only.m3u8\n");
    ASSERT_EQ(master.error, HlsError::None);
    ASSERT_TRUE(master.master);
    ASSERT_EQ(master.masterPlaylist.variants.size(), 4u);
    EXPECT_EQ(master.masterPlaylist.variants[1].averageBandwidth, 2000000u);
    EXPECT_EQ(master.masterPlaylist.variants[3].codecs, std::vector<std::string>{"mp4a.40.5"});

    HlsPlaylist audio = ReadHlsPlaylist(
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"en\",NAME=\"English\",AUTOSELECT=YES,DEFAULT=YES,"
        "URI=\"main/english-audio.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",LANGUAGE=\"de\",NAME=\"Deutsch\",AUTOSELECT=YES,DEFAULT=NO,"
        "URI=\"main/german-audio.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",URI=\"subs/en.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aac\"\nlow/video-only.m3u8\n");
    ASSERT_EQ(audio.error, HlsError::None);
    const HlsMasterPlaylist& a = audio.masterPlaylist;
    // The text has three renditions, but the subtitles one is not put among the audio renditions,
    // although its NAME is the same as the first one's.
    ASSERT_EQ(a.audio.size(), 2u);
    EXPECT_EQ(a.audio[1].name, "Deutsch");
    EXPECT_TRUE(a.audio[0].isDefault);
    EXPECT_FALSE(a.audio[1].isDefault);
    EXPECT_TRUE(a.audio[1].autoselect);
    EXPECT_EQ(a.audio[1].uri, "main/german-audio.m3u8");
    // The variant is tied to its renditions by this text, which equals their GROUP-ID; it is not
    // an index.
    EXPECT_EQ(a.variants[0].audioGroup, "aac");
}

TEST(ReadHlsPlaylist, TagsInForceForEachSegment)
{
    // One playlist in which tags change between segments, to show which ones last and which apply
    // once. Keys and maps hold until replaced, a discontinuity or a byte range belongs to the next
    // segment, and METHOD=NONE ends encryption. The tags may stand before or after EXTINF, as long
    // as they come before the URI.
    HlsPlaylist playlist = ReadHlsPlaylist(
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:10\n#EXT-X-DISCONTINUITY-SEQUENCE:3\n"
        "#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-START:TIME-OFFSET=-8,PRECISE=YES\n"
        "#EXT-X-MAP:URI=\"init-a.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k1\",IV=0x000102030405060708090A0B0C0D0E0F\n"
        "#EXTINF:4,One - Song\n#EXT-X-BYTERANGE:1000@720\nall.mp4\n"
        "#EXTINF:4,\n#EXT-X-BYTERANGE:500\nall.mp4\n"
        // A server lists a key of another format beside the identity one.
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k2\"\n"
        "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"init-b.mp4\"\n#EXTINF:4.5,Two, with a comma\nb.mp4\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:4\nc.mp4\n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://y\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
        "#EXTINF:4,\nd.mp4\n");
    ASSERT_EQ(playlist.error, HlsError::None);
    const HlsMediaPlaylist& m = playlist.mediaPlaylist;
    EXPECT_EQ(m.type, HlsPlaylistType::Event);
    EXPECT_TRUE(m.hasStart);
    EXPECT_DOUBLE_EQ(m.startOffset, -8);
    EXPECT_TRUE(m.startPrecise);
    ASSERT_EQ(m.maps.size(), 2u);
    EXPECT_EQ(m.maps[0].range.length, 720u);
    // Five key tags leave three entries: k1, k2 and the last SAMPLE-AES one. The SAMPLE-AES key
    // listed beside k2 gives way to the identity key, and METHOD=NONE adds no entry.
    ASSERT_EQ(m.keys.size(), 3u);
    EXPECT_TRUE(m.keys[0].hasIv);
    EXPECT_EQ(m.keys[0].iv[1], 0x01);
    EXPECT_EQ(m.keys[0].iv[15], 0x0F);
    // With no identity key beside it, the foreign key is kept and not ignored, so d.mp4 is not
    // taken for unencrypted. Method name and key format are kept as written.
    EXPECT_EQ(m.keys[2].method, HlsKeyMethod::Other);
    EXPECT_EQ(m.keys[2].methodName, "SAMPLE-AES");
    EXPECT_EQ(m.keys[2].keyFormat, "com.apple.streamingkeydelivery");
    // Fatal, because the loop below indexes the five expected rows by segment number.
    ASSERT_EQ(m.segments.size(), 5u);

    struct Expected {
        const char* uri;
        const char* title;
        uint64_t sequence;
        bool discontinuity;
        uint64_t discontinuitySequence;
        bool range;
        uint64_t offset;
        uint64_t length;
        // Key and map are indexes into m.keys and m.maps, signed so that -1 can stand for none.
        int32_t key;
        int32_t map;
    };
    // The second byte range has no offset and goes on where the first ended: 720 + 1000 = 1720.
    // The discontinuity before b.mp4 raises the sequence from 3 to 4, and later segments keep the
    // 4 while their own flag is false again. For c.mp4 the key drops to -1 but map 1 stays.
    const Expected expected[] = {
        {"all.mp4", "One - Song", 10, false, 3, true, 720, 1000, 0, 0},
        {"all.mp4", "", 11, false, 3, true, 1720, 500, 0, 0},
        {"b.mp4", "Two, with a comma", 12, true, 4, false, 0, 0, 1, 1},
        {"c.mp4", "", 13, false, 4, false, 0, 0, -1, 1},
        {"d.mp4", "", 14, false, 4, false, 0, 0, 2, 1},
    };
    for (size_t i = 0; i < m.segments.size(); ++i) {
        const HlsSegment& s = m.segments[i];
        const Expected& e = expected[i];
        EXPECT_EQ(s.uri, e.uri) << i;
        EXPECT_EQ(s.title, e.title) << i;
        EXPECT_EQ(s.sequence, e.sequence) << i;
        EXPECT_EQ(s.discontinuity, e.discontinuity) << i;
        EXPECT_EQ(s.discontinuitySequence, e.discontinuitySequence) << i;
        EXPECT_EQ(s.range.present, e.range) << i;
        EXPECT_EQ(s.range.offset, e.offset) << i;
        EXPECT_EQ(s.range.length, e.length) << i;
        EXPECT_EQ(s.key, e.key) << i;
        EXPECT_EQ(s.map, e.map) << i;
    }
    EXPECT_DOUBLE_EQ(m.segments[2].duration, 4.5);
}

// Every line ended by LF or by CR LF, in each combination, and a last line with no end at all,
// reads as the same playlist.
TEST(ReadHlsPlaylist, EveryMixOfLineEnds)
{
    const std::vector<std::string> lines = {
        "#EXTM3U", "#EXT-X-TARGETDURATION:6", "#EXT-X-MEDIA-SEQUENCE:5",
        "#EXT-X-KEY:METHOD=AES-128,URI=\"key\"", "#EXTINF:6.0,Title", "a.ts", "#EXT-X-DISCONTINUITY",
        "#EXTINF:5.5,", "b.ts", "#EXT-X-ENDLIST"};
    for (uint32_t mask = 0; mask < (1u << lines.size()); ++mask) {
        for (bool lastEnded : {true, false}) {
            std::string text;
            for (size_t i = 0; i < lines.size(); ++i) {
                text += lines[i];
                // Without an end on the last line its bit has no effect, so EXT-X-ENDLIST must be
                // recognised at the very end of the text.
                if (i + 1 < lines.size() || lastEnded) {
                    text += (mask & (1u << i)) != 0 ? "\r\n" : "\n";
                }
            }
            HlsPlaylist p = ReadHlsPlaylist(text);
            ASSERT_EQ(p.error, HlsError::None) << mask;
            const HlsMediaPlaylist& m = p.mediaPlaylist;
            // These checks are fatal so that one fault stops the test instead of being reported
            // for thousands of texts. A CR left on a line would show up here in a URI, or in the
            // title and key below.
            ASSERT_EQ(Uris(m), "a.ts b.ts") << mask;
            ASSERT_EQ(m.segments[0].title, "Title") << mask;
            ASSERT_EQ(m.keys.size(), 1u);
            ASSERT_EQ(m.keys[0].uri, "key") << mask;
            ASSERT_TRUE(m.segments[1].discontinuity) << mask;
            ASSERT_EQ(m.segments[1].sequence, 6u) << mask;
            ASSERT_TRUE(m.endList) << mask;
            ASSERT_TRUE(IsHlsText(text)) << mask;
        }
    }
}

TEST(ReadHlsPlaylist, HostileAndBrokenTexts)
{
    const std::string segment = "#EXTINF:1,\na.ts\n";
    std::string manySegments = "#EXTM3U\n";
    for (size_t i = 0; i <= kMaxHlsEntries; ++i) {
        manySegments += segment;
    }
    struct Case {
        const char* name;
        // A std::string and not a C string, because one row has a zero byte in it. That row gives
        // its length, 8 + 11 + 7 = 26, since the text would otherwise end at the zero.
        std::string text;
        HlsError error;
        // Lines count from 1. The value is 0 on success and for errors that belong to no single
        // line, such as a text that is too large or one that ends while a URI is still due.
        size_t line;
    };
    // Limits are tested from both sides where it matters: a line of kMaxHlsLineBytes is read and
    // one byte more is refused, and the media sequence number 2^64 - 1 is valid for one segment,
    // but a second would need 2^64. A byte range without an offset needs an earlier range of the
    // same resource, so one on b.ts after a.ts fails. Unknown tags are skipped without reading
    // their attributes, which is why the open quote in EXT-X-FUTURE-TAG does no harm.
    const Case cases[] = {
        {"no header", "#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n", HlsError::NotHls, 1},
        {"empty", "", HlsError::NotHls, 0},
        {"a plain M3U", "http://a.example/x\n", HlsError::NotHls, 1},
        {"too large", "#EXTM3U\n" + std::string(kMaxHlsPlaylistBytes, '#'), HlsError::TooLarge, 0},
        {"a line too long", "#EXTM3U\n#EXTINF:2,\n" + std::string(kMaxHlsLineBytes + 1, 'a') + "\n",
         HlsError::LineTooLong, 3},
        {"a line as long as allowed", "#EXTM3U\n#EXTINF:2,\n" + std::string(kMaxHlsLineBytes, 'a') + "\n",
         HlsError::None, 0},
        {"too many segments", manySegments, HlsError::TooMany, 2 * kMaxHlsEntries + 3},
        {"an EXTINF with no URI", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n", HlsError::MissingUri, 0},
        {"two EXTINF for one URI", "#EXTM3U\n#EXTINF:2,\n#EXTINF:2,\na.ts\n", HlsError::MissingUri, 3},
        {"a variant with no URI", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", HlsError::MissingUri, 0},
        {"two variants for one URI", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\nb\n",
         HlsError::MissingUri, 3},
        {"a URI with no EXTINF", "#EXTM3U\n#EXT-X-TARGETDURATION:2\na.ts\n", HlsError::Malformed, 3},
        {"master and media tags", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXTINF:2,\na.ts\n",
         HlsError::Mixed, 4},
        {"an unterminated quote", "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\n#EXTINF:2,\na.mp4\n", HlsError::Malformed, 2},
        {"a variant without BANDWIDTH", "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"mp4a.40.2\"\nv.m3u8\n",
         HlsError::Malformed, 2},
        {"a bandwidth above 64 bits", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=99999999999999999999\nv.m3u8\n",
         HlsError::Malformed, 2},
        {"a rendition without NAME", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\"\n", HlsError::Malformed, 2},
        {"a key without URI", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXTINF:2,\na.ts\n", HlsError::Malformed, 2},
        {"an IV of 33 digits",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x000000000000000000000000000000001\n",
         HlsError::Malformed, 2},
        {"a map without URI", "#EXTM3U\n#EXT-X-MAP:BYTERANGE=\"1@0\"\n", HlsError::Malformed, 2},
        {"a negative duration", "#EXTM3U\n#EXTINF:-1,\na.ts\n", HlsError::Malformed, 2},
        {"a duration above a day", "#EXTM3U\n#EXTINF:86400.5,\na.ts\n", HlsError::Malformed, 2},
        {"a duration in no number", "#EXTM3U\n#EXTINF:abc,\na.ts\n", HlsError::Malformed, 2},
        {"a target duration above a day", "#EXTM3U\n#EXT-X-TARGETDURATION:86401\n", HlsError::Malformed, 2},
        {"a media sequence above 64 bits", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551616\n",
         HlsError::Malformed, 2},
        {"media sequence numbers past 2^64 - 1",
         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n",
         HlsError::Malformed, 0},
        {"the last media sequence number", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n#EXTINF:1,\na.ts\n",
         HlsError::None, 0},
        {"a byte range that follows none", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\na.ts\n", HlsError::Malformed, 4},
        {"a byte range that follows another resource",
         "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\nb.ts\n",
         HlsError::Malformed, 7},
        {"a byte range past 2^64", "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:2@18446744073709551615\na.ts\n",
         HlsError::Malformed, 3},
        {"a start without TIME-OFFSET", "#EXTM3U\n#EXT-X-START:PRECISE=YES\n", HlsError::Malformed, 2},
        {"unknown tags and comments", "#EXTM3U\n#EXT-X-FUTURE-TAG:X=\"\n# a comment\n#EXTINF:1,\na.ts\n",
         HlsError::None, 0},
        {"zero bytes inside", std::string("#EXTM3U\n#EXTINF:1,\na\0b.ts\n", 26), HlsError::None, 0},
    };
    for (const Case& c : cases) {
        HlsPlaylist p = ReadHlsPlaylist(c.text);
        // Not fatal, so one run reports all rows that differ. The name is printed because some
        // texts are far too long to show.
        EXPECT_EQ(p.error, c.error) << c.name;
        EXPECT_EQ(p.errorLine, c.line) << c.name;
    }
}

TEST(ReadHlsPlaylist, TargetDurationWhenMissingFromTheLongestSegment)
{
    struct Case {
        const char* text;
        uint32_t target;
    };
    // A missing or zero target duration is replaced by the longest segment rounded up to whole
    // seconds, so 6.01 gives 7 and 3 stays 3. The result is at least 1, even with no segments or
    // none longer than 0. A written value above 0 is kept, as the 10 over a 3 s segment shows.
    const Case cases[] = {
        {"#EXTM3U\n#EXTINF:2.5,\na.ts\n#EXTINF:6.01,\nb.ts\n", 7},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:3,\na.ts\n", 3},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:0,\na.ts\n", 1},
        {"#EXTM3U\n", 1},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\na.ts\n", 10},
    };
    for (const Case& c : cases) {
        HlsPlaylist p = ReadHlsPlaylist(c.text);
        ASSERT_EQ(p.error, HlsError::None) << c.text;
        // Holds for the bare header as well: with no tag to tell the kinds apart, the text counts
        // as an empty media playlist.
        EXPECT_FALSE(p.master);
        EXPECT_EQ(p.mediaPlaylist.targetDuration, c.target) << c.text;
    }
}

}  // namespace
