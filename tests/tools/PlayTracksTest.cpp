#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/play/Tracks.h"

TEST(PlayTracks, ALocalM3uGivesItsEntriesFromItsOwnFolder)
{
    struct Case {
        const char* text;
        std::vector<std::string> entries;
        bool hls;
    };
    const std::vector<Case> cases = {
        {"#EXTM3U\n#EXTINF:10,One\n01 one.flac\r\n\n  sub/02.mp3  \n/abs/03.ogg\n", {"/m/01 one.flac", "/m/sub/02.mp3", "/abs/03.ogg"}, false},
        {"\xEF\xBB\xBF" "a.wav\nhttp://host/x.mp3\nfile:///music/b%20c.m4a\nfile://localhost/d.wav\nfile://nas/e.wav\n",
         {"/m/a.wav", "http://host/x.mp3", "/music/b c.m4a", "/d.wav"}, false},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg1.ts\n", {}, true},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        bool hls = false;
        EXPECT_EQ(play::ReadLocalM3u(c.text, "/m/", &hls), c.entries) << c.text;
        EXPECT_EQ(hls, c.hls) << c.text;
    }
}
