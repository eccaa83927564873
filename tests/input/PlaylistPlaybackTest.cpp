// Station addresses in the forms that station lists and directories hand out: M3U playlists,
// mount URLs without an extension, and playlists saved on disk, over http and https, played end
// to end through the public header against the demo station and a real Icecast on loopback (and
// nginx in front of them for https).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/HttpsFront.h"
#include "input/Icecast.h"
#include "input/Station.h"

namespace {

using radiotest::Station;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class PlaylistTest : public PlaybackTest {
protected:
    // Faster than the output plays, so the buffer stays full.
    static constexpr const char* kStationSpeed = "5";
    static constexpr size_t kWavHeader = 44;
    static constexpr size_t kBytesPerSecond = 44100 * 4;

    static std::vector<int16_t> ReferenceStart(double seconds)
    {
        static auto* reference = new std::vector<int16_t>(
            mpegtest::DecodeReference(radiotest::TestMp3Bytes()).samples);
        auto count = static_cast<size_t>(seconds * 44100) * 2;
        return std::vector<int16_t>(reference->begin(), reference->begin() + static_cast<long>(count));
    }

    bool WaitFor(unsigned code, unsigned timeoutMs = 20000)
    {
        return host.RunUntil([&] { return host.Count(code) > 0; }, timeoutMs);
    }

    // Plays url until five seconds have been recorded (the silence before the sound among them),
    // then checks that its first three seconds of sound are the demo station's stream from its
    // first byte, named by the station (as name), and starts the module afresh.
    void ExpectTheStationPlays(const std::string& url, const std::string& why,
                               const std::string& name = "VexaCast Demo Station")
    {
        SCOPED_TRACE(why + ": " + url);
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_PLAYING));
        ASSERT_TRUE(host.RunUntil([&] { return PlayedBytes() >= kWavHeader + 5 * kBytesPerSecond; }, 20000));
        StopCast();
        EXPECT_TRUE(WaitForState(STATE_STOPPED));
        ExitVexaCast();
        EXPECT_GE(mpegtest::LocateWhole(Played(), ReferenceStart(3.0), mpegtest::kDitherTolerance), 0);
        EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{name});
        EXPECT_EQ(host.Count(MSG_BAD_URL), 0);
        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }

    // What the module's failure to resolve url tells the host: one MSG_BAD_URL, and nothing plays.
    void ExpectBadUrl(const std::string& url, VcLParam why, const std::string& name)
    {
        SCOPED_TRACE(name + ": " + url);
        Play(url);
        ASSERT_TRUE(WaitFor(MSG_BAD_URL));
        EXPECT_TRUE(host.Has(MSG_BAD_URL, why));
        // The failed open follows; nothing played before it.
        EXPECT_TRUE(WaitForState(STATE_ENDED));
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
        EXPECT_EQ(host.Count(MSG_BAD_URL), 1);
        host.Clear();
    }
};

TEST_F(PlaylistTest, PlaylistFormsOfTheStationPlayItsStream)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(radiotest::ClosedPort()) + "/stream";
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* path;
    } cases[] = {
        {"plain .m3u", {}, "/live.m3u"},
        {"extended .m3u8 with #EXTINF and CR LF", {"--extended-m3u", "--playlist-crlf"}, "/live.m3u8"},
        {".pls with CR LF", {"--playlist-crlf"}, "/listen.pls"},
        {"the first .m3u entry down, the second plays", {"--pls-entry", closed, "--pls-entry", "self"}, "/live.m3u"},
        {"local paths and relative names passed over",
         {"--extended-m3u", "--pls-entry", "/etc/hostname", "--pls-entry", "stream.mp3", "--pls-entry", "self"},
         "/live.m3u"},
    };
    for (const auto& c : cases) {
        Station station;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--speed", kStationSpeed});
        ASSERT_TRUE(station.Start(options)) << c.name;
        ExpectTheStationPlays(station.Url(c.path), c.name);
        std::string requests = station.Requests();
        EXPECT_EQ(requests.rfind(std::string("GET ") + c.path + " HTTP/1.0\r\n", 0), 0u) << c.name << requests;
        EXPECT_NE(requests.find("GET /stream HTTP/1.0\r\n"), std::string::npos) << c.name << requests;
    }
}

// A server that answers every path with its stream, listen.pls too: the address is the stream.
TEST_F(PlaylistTest, StationWhosePlaylistIsAudioIsItsOwnStream)
{
    Station station;
    ASSERT_TRUE(station.Start({"--no-playlist", "--speed", kStationSpeed}));
    ExpectTheStationPlays("127.0.0.1:" + std::to_string(station.port()) + "/live", "listen.pls answered with audio");
    std::string requests = station.Requests();
    EXPECT_EQ(requests.rfind("GET /live/listen.pls HTTP/1.0\r\n", 0), 0u) << requests;
    size_t stream = requests.find("GET /live HTTP/1.0\r\n");
    ASSERT_NE(stream, std::string::npos) << requests;
    EXPECT_NE(requests.find("Icy-MetaData:1", stream), std::string::npos) << requests;
}

// An HLS playlist (by its tags, whatever its extension) whose segments are encrypted in a way
// the module does not play: refused with the method named.
TEST_F(PlaylistTest, HlsPlaylistOfARefusedEncryptionIsRefusedWithItsReason)
{
    Station station;
    ASSERT_TRUE(station.Start({"--hls"}));
    for (const char* path : {"/live.m3u8", "/live.m3u"}) {
        SCOPED_TRACE(path);
        Play(station.Url(path));
        ASSERT_TRUE(WaitFor(MSG_BAD_URL));
        EXPECT_TRUE(host.Has(MSG_BAD_URL, BAD_URL_HLS));
        EXPECT_TRUE(WaitForState(STATE_ENDED));
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
        std::vector<HlsNotice> notices = host.Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, HLS_NOTICE_KEY_REFUSED);
        EXPECT_STREQ(notices[0].codecs, "SAMPLE-AES");
        EXPECT_STREQ(notices[0].host, "127.0.0.1");
        host.Clear();
    }
    // Only the playlists were asked for: no piece, no key and no stream.
    std::string requests = station.Requests();
    EXPECT_EQ(requests.find("/piece"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("/key"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("GET /stream"), std::string::npos) << requests;
}

TEST_F(PlaylistTest, PlaylistsOnDiskPlayTheirNetworkEntriesOnly)
{
    Station station;
    ASSERT_TRUE(station.Start({"--speed", kStationSpeed}));
    const std::string self = station.Url("/stream");
    // A real medium on disk that a local entry names: never opened, the station plays instead.
    ASSERT_TRUE(media::WriteFile(dir.File("local.mp3"), radiotest::TestMp3MonoBytes()));
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        // The entry on the last CR LF line: its carriage return is no part of the URL.
        {"station.pls", "[playlist]\r\nFile1=" + self + "\r\n"},
        {"station.m3u", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,On disk\r\n" + dir.File("local.mp3") +
                            "\r\n#EXTINF:-1,Radio Fran\xE7" "aise\r\n" + self + "\r\n"},
        {"Station.M3U8", "local.mp3\n" + self},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(media::WriteFile(dir.File(c.file), Bytes(c.text)));
        ExpectTheStationPlays(dir.File(c.file), c.file);
    }
}

// The same forms over https: nginx in front of the demo station, trusted through VEXACAST_CA_FILE,
// serves the playlists, each naming its own https stream. The station hears of nothing but that
// stream, asked through the front: a bare address took its listen.pls from the front, not the
// station's root as a stream. nginx writes its header lines with a blank after the colon, and the
// name the host is told keeps the blank, as it does from any server that sends one.
TEST_F(PlaylistTest, HttpsFormsPlayTheStationThroughTheFront)
{
    Station station;
    ASSERT_TRUE(station.Start({"--speed", kStationSpeed}));
    radiotest::HttpsFront front;
    std::string error;
    ASSERT_TRUE(front.Start(station.port(), &error)) << error;
    radiotest::CaFileSetting trust(radiotest::TestCaFile());
    const std::string stream = front.Url("/stream");
    const std::string pls = "[playlist]\r\nNumberOfEntries=1\r\nFile1=" + stream + "\r\n";
    const std::string extended = "#EXTM3U\r\n#EXTINF:-1,Over https\r\n" + stream + "\r\n";
    ASSERT_TRUE(front.AddFile("listen.pls", pls));
    ASSERT_TRUE(front.AddFile("live.m3u", stream + "\n"));
    ASSERT_TRUE(front.AddFile("live.m3u8", extended));
    ASSERT_TRUE(media::WriteFile(dir.File("station.pls"), Bytes(pls)));
    ASSERT_TRUE(media::WriteFile(dir.File("station.m3u"), Bytes(extended)));
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"https station by its bare address", "https://127.0.0.1:" + std::to_string(front.httpsPort())},
        {"plain .m3u over https", front.Url("/live.m3u")},
        {"extended .m3u8 with #EXTINF and CR LF over https", front.Url("/live.m3u8")},
        {"http .m3u8 redirected to https", front.PlainUrl("/live.m3u8")},
        {".pls on disk naming an https stream", dir.File("station.pls")},
        {"extended .m3u on disk naming an https stream", dir.File("station.m3u")},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        ExpectTheStationPlays(c.url, c.name, " VexaCast Demo Station");
        std::string requests = station.Requests().substr(seen);
        seen += requests.size();
        EXPECT_EQ(requests.rfind("GET /stream HTTP/1.0\r\n", 0), 0u) << c.name << requests;
        EXPECT_NE(requests.find("X-Forwarded-Proto: https\r\n"), std::string::npos) << c.name << requests;
        EXPECT_EQ(requests.find("GET ", 1), std::string::npos) << c.name << requests;
    }
}

TEST_F(PlaylistTest, PlaylistsOnDiskThatNameNoStreamAreBadUrls)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    const std::string bare = "127.0.0.1:" + std::to_string(station.port()) + "/stream";
    ASSERT_EQ(mkfifo(dir.File("fifo.m3u").c_str(), 0600), 0);  // nobody writes it: refused, not waited on
    ASSERT_EQ(mkdir(dir.File("folder.pls").c_str(), 0700), 0);
    ASSERT_TRUE(media::WriteFile(dir.File("paths.m3u"), Bytes("/etc/hostname\nC:\\music\\a.mp3\nfile:///etc/hostname\n")));
    // A fetched playlist may name a server without a scheme; one on disk may not.
    ASSERT_TRUE(media::WriteFile(dir.File("bare.pls"), Bytes("[playlist]\nFile1=" + bare + "\n")));
    ASSERT_TRUE(media::WriteFile(dir.File("empty.pls"), {}));
    for (const char* file : {"missing.pls", "fifo.m3u", "folder.pls", "paths.m3u", "bare.pls", "empty.pls"}) {
        ExpectBadUrl(dir.File(file), 0, file);
    }
    EXPECT_EQ(station.Requests(), "");
}

// Icecast paces in real time: the output plays at real speed too.
class IcecastPlaylistTest : public PlaylistTest {
protected:
    double OutputSpeed() const override { return 1.0; }
};

// Icecast offers an .m3u for every mount and answers a mount's listen.pls with 404, over https too
// (nginx in front of it).
TEST_F(IcecastPlaylistTest, MountPlaysByItsOwnM3uAndByItsUrl)
{
    radiotest::Icecast icecast;
    ASSERT_TRUE(icecast.Start(radiotest::TestMp3(), "Icecast Test Station"));
    radiotest::HttpsFront front;
    std::string error;
    ASSERT_TRUE(front.Start(icecast.port(), &error)) << error;
    radiotest::CaFileSetting trust(radiotest::TestCaFile());
    const std::string bare = "127.0.0.1:" + std::to_string(icecast.port()) + "/stream";
    int played = 0;
    for (const std::string& url : {icecast.Url("/stream.m3u"), icecast.Url("/stream"), bare, front.Url("/stream")}) {
        SCOPED_TRACE(url);
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_PLAYING));
        const std::string title = "Title " + std::to_string(++played);
        ASSERT_TRUE(icecast.SetTitle(title));
        EXPECT_TRUE(host.RunUntil([&] {
            auto titles = host.Texts(MSG_STREAM_TITLE);
            return !titles.empty() && titles.back() == "'" + title + "';";
        }, 20000));
        const char* name = url.rfind("https", 0) == 0 ? " Icecast Test Station" : "Icecast Test Station";  // nginx's blank
        EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{name});
        EXPECT_EQ(host.Count(MSG_BAD_URL), 0);
        StopCast();
        EXPECT_TRUE(WaitForState(STATE_STOPPED));
        host.Clear();
    }
    // Neither a listen.pls nor a mount there: refused as a missing playlist is.
    ExpectBadUrl(icecast.Url("/nomount"), 0, "no such mount");
}

}  // namespace
