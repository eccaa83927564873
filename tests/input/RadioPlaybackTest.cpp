// Internet radio end to end: a host on the host kit plays stations on loopback (the demo station,
// and a real Icecast fed by ffmpeg) through the public header onto the virtual output.
#include <set>
#include <string>
#include <vector>

#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/HttpsFront.h"
#include "input/Icecast.h"
#include "input/Station.h"
#include "support/Dispatch.h"

namespace {

using radiotest::Station;

class RadioTest : public PlaybackTest {
protected:
    // Faster than the output plays, so the buffer stays full.
    static constexpr const char* kStationSpeed = "5";

    static const std::vector<int16_t>& Reference()
    {
        static auto* reference = new std::vector<int16_t>(
            mpegtest::DecodeReference(radiotest::TestMp3Bytes()).samples);
        return *reference;
    }
    // The first seconds of the file, decoded.
    static std::vector<int16_t> ReferenceStart(double seconds)
    {
        auto count = static_cast<size_t>(seconds * 44100) * 2;
        return std::vector<int16_t>(Reference().begin(), Reference().begin() + static_cast<long>(count));
    }

    bool WaitFor(unsigned code, unsigned timeoutMs = 20000)
    {
        return host.RunUntil([&] { return host.Count(code) > 0; }, timeoutMs);
    }

    // Plays for a while, stops, and shuts the module down so the recording is complete.
    void ListenAndStop(unsigned ms)
    {
        host.RunFor(ms);
        Stop();
    }
    // Plays until the recording holds this many seconds of 44.1 kHz stereo from its first sound
    // on, then stops as ListenAndStop does.
    void ListenForSoundAndStop(double seconds)
    {
        const auto needed = static_cast<size_t>(seconds * 44100) * 2;
        EXPECT_TRUE(host.RunUntil([&] {
            std::vector<int16_t> played = Played();
            return played.size() > media::FirstNonZero(played) + needed;
        }, testsupport::kPatienceMs));
        Stop();
    }
    void Stop()
    {
        StopCast();
        EXPECT_TRUE(WaitForState(STATE_STOPPED));
        ExitVexaCast();
    }

    int BufferingLevels() const
    {
        int levels = 0;
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_BUFFERING) {
                EXPECT_GE(note.data, 0);
                EXPECT_LE(note.data, 99);
                levels += note.data > 0 ? 1 : 0;
            }
        }
        return levels;
    }
};

TEST_F(RadioTest, StationPlaysByItsAddressOrPlaylistWithNameTitlesAndBuffering)
{
    for (bool bare : {true, false}) {
        Station station;
        ASSERT_TRUE(station.Start({"--speed", kStationSpeed, "--title-every", "1"}));
        std::string url = bare ? "127.0.0.1:" + std::to_string(station.port()) : station.Url("/listen.pls");
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << url;
        ASSERT_TRUE(host.RunUntil([&] { return host.Count(MSG_STREAM_TITLE) >= 2; }, 20000)) << url;
        ListenAndStop(1200);  // about five seconds of sound at the output's speed

        EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"VexaCast Demo Station"}) << url;
        auto titles = host.Texts(MSG_STREAM_TITLE);
        EXPECT_EQ(titles[0], "'VexaCast Demo - First Song';") << url;
        EXPECT_EQ(titles[1], "'VexaCast Demo - Second Song';") << url;
        EXPECT_GT(BufferingLevels(), 0) << url;
        ASSERT_GE(host.Count(MSG_POSITION), 2) << url;
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, 44100);
                EXPECT_EQ(note.format.bitrateKbps, 128);
                EXPECT_EQ(note.format.stereo, 1);
            }
        }
        EXPECT_EQ(host.Count(MSG_BAD_URL), 0);
        // The stream from its first byte: the probe's bytes are played, not lost.
        EXPECT_GE(mpegtest::LocateWhole(Played(), ReferenceStart(3.0), mpegtest::kDitherTolerance), 0) << url;
        std::string requests = station.Requests();
        EXPECT_EQ(requests.rfind("GET /listen.pls HTTP/1.0\r\n", 0), 0u) << requests;
        EXPECT_NE(requests.find("GET /stream HTTP/1.0\r\n"), std::string::npos) << requests;

        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }
}

// However the station frames its stream, the same sound comes out.
TEST_F(RadioTest, IcyStatusLinePlainServerAndFullMetadataPlayClean)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        size_t titleLength;  // of the first forwarded title; 0: none
    } cases[] = {
        {"ICY status line", {"--status-line", "ICY 200 OK"}, 29},
        {"no icy-metaint", {"--no-metaint"}, 0},
        {"length byte 255", {"--meta-length", "255"}, 511 - 12},
    };
    for (const auto& c : cases) {
        Station station;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--speed", kStationSpeed});
        ASSERT_TRUE(station.Start(options)) << c.name;
        Play(station.Url("/listen.pls"));
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << c.name;
        ListenAndStop(1000);
        EXPECT_GE(mpegtest::LocateWhole(Played(), ReferenceStart(3.0), mpegtest::kDitherTolerance), 0)
            << c.name;
        EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"VexaCast Demo Station"}) << c.name;
        auto titles = host.Texts(MSG_STREAM_TITLE);
        if (c.titleLength == 0) {
            EXPECT_TRUE(titles.empty()) << c.name;
        } else {
            ASSERT_FALSE(titles.empty()) << c.name;
            EXPECT_EQ(titles[0].size(), c.titleLength) << c.name;
            EXPECT_EQ(titles[0].rfind("'VexaCast Demo - First Song';", 0), 0u) << c.name;
        }
        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }
}

TEST_F(RadioTest, MediaFileOverHttpPlaysFromItsFirstFrameToItsLast)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    Play(station.Url("/tone.mp3"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    PlayToEnd();  // the server's close ends it through the read limit
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    EXPECT_GE(mpegtest::LocateWhole(Played(), Reference(), mpegtest::kDitherTolerance), 0);
    EXPECT_EQ(host.Count(MSG_HTTP_STATUS), 0);  // a media file names no station
    EXPECT_EQ(station.Requests().find("listen.pls"), std::string::npos);
}

TEST_F(RadioTest, ErrorStatusesReachTheHost)
{
    const struct {
        const char* statusLine;
        unsigned code;
    } cases[] = {
        {"HTTP/1.0 404 Not Found", MSG_HTTP_ERROR},
        {"ICY 404 Resource Not Found", MSG_HTTP_ERROR},
        {"HTTP/1.0 400 Bad Request", MSG_HTTP_BAD_REQUEST},
    };
    for (const auto& c : cases) {
        Station station;
        ASSERT_TRUE(station.Start({"--status-line", c.statusLine}));
        Play(station.Url("/listen.pls"));
        EXPECT_TRUE(WaitFor(c.code)) << c.statusLine;
        StopCast();
        host.RunFor(200);
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0) << c.statusLine;
        EXPECT_EQ(host.Count(MSG_HTTP_STATUS), 0) << c.statusLine;
        host.Clear();
    }
}

// A media file URL answered with an error status: the host is told the number, then the open's
// failure as one STATE_ENDED, and nothing plays.
TEST_F(RadioTest, MediaFileErrorStatusIsToldWithItsNumberThenTheOpenEnds)
{
    const struct {
        const char* statusLine;
        unsigned code;
        VcLParam data;
    } cases[] = {
        {"HTTP/1.0 404 Not Found", MSG_HTTP_ERROR, 404},
        {"HTTP/1.1 503 Service Unavailable", MSG_HTTP_ERROR, 503},
        {"HTTP/1.0 400 Bad Request", MSG_HTTP_BAD_REQUEST, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine);
        Station station;
        ASSERT_TRUE(station.Start({"--status-line", c.statusLine}));
        Play(station.Url("/tone.mp3"));
        ASSERT_TRUE(WaitForState(STATE_ENDED, 10000));
        host.RunFor(200);
        EXPECT_EQ(host.Count(c.code), 1);
        EXPECT_TRUE(host.Has(c.code, c.data));
        EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED}));
        EXPECT_EQ(host.Count(MSG_HTTP_STATUS), 0);
        // The error comes before the end it causes.
        size_t error = 0, ended = 0;
        for (size_t i = 0; i < host.Notifications().size(); ++i) {
            const Notification& note = host.Notifications()[i];
            error = note.code == c.code ? i : error;
            ended = note.code == MSG_STATE ? i : ended;
        }
        EXPECT_LT(error, ended);
        EXPECT_EQ(IsPlay(), 0);
        host.Clear();
    }
}

TEST_F(RadioTest, PlaylistServerThatIsDownIsABadUrl)
{
    Play("127.0.0.1:" + std::to_string(radiotest::ClosedPort()));
    EXPECT_TRUE(WaitFor(MSG_BAD_URL));
    host.RunFor(200);
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
}

// https through the public header: a media file (asked over https, or over http and redirected)
// and a station behind nginx, trusted through VEXACAST_CA_FILE; without the CA the host hears of
// the certificate before the end of the open.
TEST_F(RadioTest, HttpsPlaysWhenItsCertificateIsTrustedAndIsABadUrlWhenNot)
{
    Station station;
    ASSERT_TRUE(station.Start({"--speed", kStationSpeed, "--title-every", "1"}));
    radiotest::HttpsFront front;
    std::string error;
    ASSERT_TRUE(front.Start(station.port(), &error)) << error;
    ASSERT_TRUE(front.AddFile("https.pls", "[playlist]\nFile1=" + front.Url("/stream") + "\n"));
    for (const std::string& url : {front.Url("/tone.mp3"), front.PlainUrl("/tone.mp3"), front.Url("/files/https.pls")}) {
        {
            radiotest::CaFileSetting trust(radiotest::TestCaFile());
            Play(url);
            ASSERT_TRUE(WaitForState(STATE_PLAYING)) << url;
            EXPECT_TRUE(host.RunUntil([&] { return host.Count(MSG_POSITION) >= 2; }, 20000)) << url;
            StopCast();
            EXPECT_TRUE(WaitForState(STATE_STOPPED)) << url;
            EXPECT_EQ(host.Count(MSG_BAD_URL), 0) << url;
            host.Clear();
        }
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_ENDED)) << url;
        EXPECT_TRUE(host.Has(MSG_BAD_URL, BAD_URL_UNTRUSTED_CERTIFICATE)) << url;
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0) << url;
        size_t told = 0, ended = 0;
        for (size_t i = 0; i < host.Notifications().size(); ++i) {
            const Notification& note = host.Notifications()[i];
            told = note.code == MSG_BAD_URL ? i : told;
            ended = note.code == MSG_STATE && note.data == STATE_ENDED ? i : ended;
        }
        EXPECT_LT(told, ended) << url;
        host.Clear();
    }
}

TEST_F(RadioTest, StalledOrClosedStreamEndsTheMedium)
{
    for (const char* fault : {"--stall-after", "--close-after"}) {
        Station station;
        ASSERT_TRUE(station.Start({fault, "100000", "--speed", kStationSpeed}));
        Play(station.Url("/listen.pls"));
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << fault;
        EXPECT_TRUE(WaitForState(STATE_ENDED, 30000)) << fault;
        EXPECT_EQ(host.Count(MSG_STATE, STATE_STOPPED), 0) << fault;
        host.Clear();
    }
}

// The stop is handled as soon as the open ends, and the next station plays.
TEST_F(RadioTest, StopWhileWaitingForTheFirstDataThenAnotherStationPlays)
{
    Station silent;
    ASSERT_TRUE(silent.Start({"--stall-after", "100"}));
    Play(silent.Url("/listen.pls"));
    host.RunFor(300);
    StopCast();
    Station good;
    ASSERT_TRUE(good.Start({"--speed", kStationSpeed, "--name", "The Good One"}));
    Play(good.Url("/listen.pls"));
    EXPECT_TRUE(WaitForState(STATE_PLAYING));
    EXPECT_EQ(host.Texts(MSG_HTTP_STATUS).back(), "The Good One");
}

TEST_F(RadioTest, ExitWhileTheReceiverIsBlockedReturns)
{
    Station station;
    ASSERT_TRUE(station.Start({"--stall-after", "150000", "--speed", kStationSpeed}));
    Play(station.Url("/listen.pls"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    host.RunFor(300);  // the receiver has had its bytes and now waits in a read
    ExitVexaCast();
    // Nothing of the old module is left in the way of a new start.
    host.Clear();
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    Station next;
    ASSERT_TRUE(next.Start({"--speed", kStationSpeed}));
    Play(next.Url("/listen.pls"));
    EXPECT_TRUE(WaitForState(STATE_PLAYING));
}

// Icecast paces in real time: the output plays at real speed too.
class IcecastRadioTest : public RadioTest {
protected:
    double OutputSpeed() const override { return 1.0; }
};

// Icecast's header block names the station only in its ninth line.
TEST_F(IcecastRadioTest, StationNameReachesTheHost)
{
    radiotest::Icecast icecast;
    ASSERT_TRUE(icecast.Start(radiotest::TestMp3(), "Icecast Test Station"));
    Play(icecast.Url("/radio.pls"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"Icecast Test Station"});
}

TEST_F(IcecastRadioTest, PlaysByPlaylistAndByBareAddressWithTitlesFromTheServer)
{
    radiotest::Icecast icecast;
    ASSERT_TRUE(icecast.Start(radiotest::TestMp3(), "Icecast Test Station"));
    for (bool bare : {false, true}) {
        std::string url = bare ? "127.0.0.1:" + std::to_string(icecast.port()) : icecast.Url("/radio.pls");
        std::string first = bare ? "Bare Title One" : "Playlist Title One";
        std::string second = bare ? "Bare Title Two" : "Playlist Title Two";
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << url;
        ASSERT_TRUE(icecast.SetTitle(first));
        ASSERT_TRUE(host.RunUntil([&] {
            auto titles = host.Texts(MSG_STREAM_TITLE);
            return !titles.empty() && titles.back() == "'" + first + "';";
        }, 20000)) << url;
        ASSERT_TRUE(icecast.SetTitle(second));
        ASSERT_TRUE(host.RunUntil([&] {
            auto titles = host.Texts(MSG_STREAM_TITLE);
            return !titles.empty() && titles.back() == "'" + second + "';";
        }, 20000)) << url;
        host.RunUntil([&] { return host.Count(MSG_POSITION) >= 3; }, 10000);
        // The stretches compared below end 1.6 s after the sound begins.
        ListenForSoundAndStop(2.0);
        EXPECT_GE(host.Count(MSG_POSITION), 3) << url;
        EXPECT_GT(BufferingLevels(), 0) << url;
        EXPECT_EQ(host.Count(MSG_BAD_URL), 0) << url;
        // The burst starts inside a frame; what is heard is the file's sound all the same. Of two
        // stretches a second apart, at most one spans the seam where ffmpeg loops the file.
        std::vector<int16_t> played = Played();
        size_t sound = media::FirstNonZero(played);
        ASSERT_LT(sound + 2 * 44100 * 2, played.size()) << url;
        bool found = false;
        for (size_t at : {sound + 22050 * 2, sound + 3 * 22050 * 2}) {
            std::vector<int16_t> stretch(played.begin() + static_cast<long>(at),
                                         played.begin() + static_cast<long>(at + 4410 * 2));
            found = found || mpegtest::FindWithin(Reference(), stretch, mpegtest::kDitherTolerance) >= 0;
        }
        EXPECT_TRUE(found) << url;

        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }
}

}  // namespace
