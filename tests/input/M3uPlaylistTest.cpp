#include "input/M3uPlaylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexacast;

namespace {

struct M3uCase {
    const char* name;
    std::string text;
    std::vector<std::string> entries;  // in order
    bool hls;
};

TEST(ReadM3uPlaylist, EveryNetworkAddressInOrder)
{
    const M3uCase cases[] = {
        {"plain, as Icecast serves a mount", "http://127.0.0.1:8000/live\n", {"http://127.0.0.1:8000/live"}, false},
        {"extended with titles",
         "#EXTM3U\n#EXTINF:-1,Radio One\nhttp://a.example/one\n#EXTINF:-1,Radio Two\nhttps://b.example:8443/two\n",
         {"http://a.example/one", "https://b.example:8443/two"}, false},
        {"CR LF, the entry on the last line",
         "#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://a.example:8000/stream.mp3\r\n", {"http://a.example:8000/stream.mp3"},
         false},
        {"a last line without a line feed", "#EXTM3U\nhttp://a.example/x", {"http://a.example/x"}, false},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFhttp://a.example/x\n", {"http://a.example/x"}, false},
        {"Latin-1 title, UTF-8 title", "#EXTINF:-1,Radio Fran\xE7" "aise\nhttp://a.example/fr\n"
                                       "#EXTINF:-1,Radio Fran\xC3\xA7" "aise\nhttp://a.example/fr2\n",
         {"http://a.example/fr", "http://a.example/fr2"}, false},
        {"blanks around an entry, blank lines", "\n  \t\n  http://a.example/x \t\r\n\r\n", {"http://a.example/x"}, false},
        {"scheme in any case", "HTTPS://A.EXAMPLE/X\nHttp://b.example/y\n", {"HTTPS://A.EXAMPLE/X", "Http://b.example/y"},
         false},
        {"local paths, relative names and other schemes passed over",
         "/music/a.mp3\nC:\\music\\b.mp3\nstream.mp3\nfile:///etc/hostname\nmms://a.example/x\nhttp:/a.example\n"
         "https://a.example/ok\n",
         {"https://a.example/ok"}, false},
        {"a commented-out address is no entry", "#http://a.example/x\n# http://b.example/y\n", {}, false},
        {"a byte-order mark only at the start", "#EXTM3U\n\xEF\xBB\xBFhttp://a.example/x\n", {}, false},
        {"HLS media playlist",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhttp://a.example/seg1.ts\n", {}, true},
        {"HLS master playlist, the tag after the entry",
         "#EXTM3U\nhttp://a.example/low/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n", {}, true},
        {"HLS tag in another case is a comment", "#ext-x-version:3\nhttp://a.example/x\n", {"http://a.example/x"},
         false},
        {"empty", "", {}, false},
        {"nothing but the header", "#EXTM3U\r\n", {}, false},
    };
    for (const auto& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char* values[8] = {};
        M3uReading reading = ReadM3uPlaylist(text.data(), values, 8);
        EXPECT_EQ(reading.hls, c.hls) << c.name;
        std::vector<std::string> entries(values, values + reading.count);
        EXPECT_EQ(entries, c.entries) << c.name;
        for (int16_t i = 0; i < reading.count; ++i) {
            EXPECT_TRUE(values[i] >= text.data() && values[i] < text.data() + text.size()) << c.name;
        }
    }
}

TEST(ReadM3uPlaylist, HeldToTheRoomGivenButAnHlsTagAfterItStillCounts)
{
    std::string text = "http://a.example/1\nhttp://a.example/2\nhttp://a.example/3\n";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* values[2] = {};
    M3uReading reading = ReadM3uPlaylist(buffer.data(), values, 2);
    ASSERT_EQ(reading.count, 2);
    EXPECT_STREQ(values[1], "http://a.example/2");

    text += "#EXT-X-ENDLIST\n";
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    reading = ReadM3uPlaylist(buffer.data(), values, 2);
    EXPECT_TRUE(reading.hls);
    EXPECT_EQ(reading.count, 0);
    EXPECT_EQ(ReadM3uPlaylist(nullptr, values, 2).count, 0);
}

}  // namespace
