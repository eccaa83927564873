// A media source in network mode against the demo station on loopback: the test thread plays
// the engine thread, and a window of its own records what the receiver posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "common/Commands.h"
#include "common/MediaKind.h"
#include "common/PostedText.h"
#include "decoders/AacMedia.h"
#include "engine/ControllerFixture.h"
#include "input/HttpsFront.h"
#include "input/MediaSource.h"
#include "input/Station.h"
#include "platform/MessageQueue.h"
#include "platform/SocketListener.h"
#include "platform/Thread.h"
#include "platform/Window.h"

using namespace vexacast;

namespace {

using radiotest::Station;

struct Note {
    uint32_t message = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    std::string text;
};

class NotifyWindow {
public:
    NotifyWindow()
    {
        platform::RegisterWindowClass("RadioTestNotify", Procedure);
        window_ = platform::CreateWindow("RadioTestNotify", "", nullptr, this);
    }
    ~NotifyWindow()
    {
        Pump();
        platform::DestroyWindow(window_);
    }

    platform::WindowHandle handle() const { return window_; }

    void Pump()
    {
        platform::Message msg;
        while (platform::PeekMessage(&msg, MSG_STATE, MSG_STREAM_TITLE, true)) {
            platform::DispatchMessage(msg);
        }
    }
    // Dispatches for a while: what a receiver that runs on may still post.
    void PumpFor(uint32_t ms)
    {
        uint64_t end = platform::NowMs() + ms;
        while (platform::NowMs() < end) {
            Pump();
            platform::SleepMs(10);
        }
    }

    int Count(uint32_t message, platform::WParam wParam, platform::LParam lParam) const
    {
        return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) {
            return n.message == message && n.wParam == wParam && n.lParam == lParam;
        }));
    }
    int Count(uint32_t message) const
    {
        return static_cast<int>(std::count_if(notes.begin(), notes.end(),
                                              [&](const Note& n) { return n.message == message; }));
    }
    std::vector<std::string> Texts(uint32_t message) const
    {
        std::vector<std::string> texts;
        for (const auto& n : notes) {
            if (n.message == message) {
                texts.push_back(n.text);
            }
        }
        return texts;
    }

    std::vector<Note> notes;

private:
    static platform::LParam Procedure(platform::WindowHandle, uint32_t message, platform::WParam wParam,
                                      platform::LParam lParam, void* user)
    {
        if (message < MSG_STATE || message > MSG_STREAM_TITLE) {
            return 0;
        }
        Note note{message, wParam, lParam, {}};
        if (message == MSG_HTTP_STATUS || message == MSG_STREAM_TITLE) {
            char* text = reinterpret_cast<char*>(wParam);
            note.text = text;
            note.wParam = 0;
            ReleasePostedText(text);
        }
        static_cast<NotifyWindow*>(user)->notes.push_back(note);
        return 0;
    }

    platform::WindowHandle window_ = nullptr;
};

class NetworkSource : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.PumpFor(50);
    }

    std::unique_ptr<MediaSource> Open(const std::string& url, bool directMedia = false, const StreamLimits& limits = {})
    {
        auto source = std::make_unique<MediaSource>();
        source->Open(url.c_str(), window.handle(), directMedia, limits);
        return source;
    }

    // Reads as the MPEG decoder does, in large blocks, until count bytes or the end.
    static std::vector<uint8_t> ReadUpTo(MediaSource* source, size_t count, int32_t* lastResult = nullptr)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> block(40000);
        int32_t result = 1;
        while (out.size() < count) {
            uint32_t want = static_cast<uint32_t>(std::min(block.size(), count - out.size()));
            uint32_t got = 0;
            result = source->Read(block.data(), want, &got);
            out.insert(out.end(), block.begin(), block.begin() + got);
            if (result == 0 || got == 0) {
                break;
            }
        }
        if (lastResult != nullptr) {
            *lastResult = result;
        }
        return out;
    }

    NotifyWindow window;
};

TEST_F(NetworkSource, PlaysAStationThroughItsPlaylistWithTheMetadataTakenOut)
{
    Station station;
    ASSERT_TRUE(station.Start({"--speed", "8", "--title-every", "1"}));
    std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
    EXPECT_FALSE(source->IsLocal());
    EXPECT_EQ(source->GetSize(), 0u);
    source->Seek(1000);  // no effect on a stream
    std::vector<uint8_t> audio = ReadUpTo(source.get(), 150000);
    EXPECT_EQ(audio, radiotest::LoopedAudio(150000));
    window.Pump();
    source->Close();
    window.Pump();

    ASSERT_FALSE(window.notes.empty());
    EXPECT_EQ(window.notes.front().message, static_cast<uint32_t>(MSG_BUFFERING));
    EXPECT_EQ(window.notes.front().wParam, 1u);
    EXPECT_EQ(window.notes.front().lParam, 0);
    auto headers = window.Texts(MSG_HTTP_STATUS);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].rfind("HTTP/1.0 200 OK\r\nicy-name:VexaCast Demo Station\r\n", 0), 0u);
    EXPECT_NE(headers[0].find("\r\nicy-metaint:16000\r\n\r\n"), std::string::npos);
    auto titles = window.Texts(MSG_STREAM_TITLE);
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], "StreamTitle='VexaCast Demo - First Song';");
    EXPECT_EQ(titles[1], "StreamTitle='VexaCast Demo - Second Song';");
    int levels = 0;
    for (const auto& n : window.notes) {
        if (n.message == MSG_BUFFERING && n.wParam == 1) {
            EXPECT_GE(n.lParam, 0);
            EXPECT_LE(n.lParam, 99);
            levels += n.lParam > 0 ? 1 : 0;
        }
    }
    // The start burst arrives at once: its levels are told, though at most ten times a second.
    EXPECT_GE(levels, 1);
    EXPECT_EQ(window.Count(MSG_BUFFERING, 0, 0), 1);
    EXPECT_EQ(window.notes.back().message, static_cast<uint32_t>(MSG_BUFFERING));
    EXPECT_EQ(window.notes.back().wParam, 0u);
    EXPECT_EQ(window.Count(MSG_STATE), 0);
    EXPECT_EQ(window.Count(MSG_BAD_URL), 0);
}

// Every form of stream reaches the decoder as the plain audio, whatever its framing.
TEST_F(NetworkSource, EveryFramingGivesTheSameAudio)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        size_t bytes;
        int titleLength;  // of the first title; -1: no titles
    } cases[] = {
        {"ICY status line", {"--status-line", "ICY 200 OK"}, 100000, 41},
        {"hexadecimal interval", {"--metaint", "0x2000"}, 100000, 41},
        {"no icy-metaint: all audio", {"--no-metaint"}, 100000, -1},
        {"full metadata blocks", {"--meta-length", "255"}, 100000, 511},
        // 4080 bytes of metadata after every 64 bytes of audio.
        {"full metadata after a small interval", {"--metaint", "64", "--meta-length", "255"}, 40000, 511},
    };
    for (const auto& c : cases) {
        Station station;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--speed", "8"});
        ASSERT_TRUE(station.Start(options)) << c.name;
        std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
        std::vector<uint8_t> audio = ReadUpTo(source.get(), c.bytes);
        EXPECT_TRUE(audio == radiotest::LoopedAudio(c.bytes)) << c.name << ": " << audio.size();
        source->Close();
        window.Pump();
        auto titles = window.Texts(MSG_STREAM_TITLE);
        if (c.titleLength < 0) {
            EXPECT_TRUE(titles.empty()) << c.name;
        } else {
            ASSERT_FALSE(titles.empty()) << c.name;
            EXPECT_EQ(titles[0].size(), static_cast<size_t>(c.titleLength)) << c.name;
            EXPECT_EQ(titles[0].rfind("StreamTitle='VexaCast Demo - First Song';", 0), 0u) << c.name;
        }
        EXPECT_EQ(window.Count(MSG_BUFFERING, 0, 0), 1) << c.name;
        window.notes.clear();
    }
}

TEST_F(NetworkSource, MediaFileUrlIsFetchedWholeWithoutAPlaylist)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    std::unique_ptr<MediaSource> source = Open(station.Url("/tone.mp3"), true);
    int32_t result = 1;
    // The server closes after the file: the medium ends with its last byte.
    std::vector<uint8_t> bytes = ReadUpTo(source.get(), 10 * 1000 * 1000, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(bytes == radiotest::TestMp3Bytes()) << bytes.size();
    source->Close();
    window.Pump();
    EXPECT_EQ(station.Requests().find("GET /listen.pls"), std::string::npos);
    EXPECT_EQ(window.Count(MSG_STATE), 0);  // a clean end is no failed read
}

TEST_F(NetworkSource, IntervalOfZeroOrLessStopsTheReceiver)
{
    for (const char* interval : {"0", "-5"}) {
        Station station;
        ASSERT_TRUE(station.Start({"--metaint", interval}));
        std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
        int32_t result = 1;
        std::vector<uint8_t> bytes = ReadUpTo(source.get(), 1000, &result);
        EXPECT_EQ(result, 0) << interval;
        EXPECT_TRUE(bytes.empty()) << interval;
        source->Close();
        window.Pump();
        EXPECT_EQ(window.Count(MSG_HTTP_STATUS), 1) << interval;
        EXPECT_EQ(window.Count(MSG_STATE, STATE_STOPPED, 0), 1) << interval;
        EXPECT_EQ(window.notes.back().message, static_cast<uint32_t>(MSG_STATE)) << interval;
        window.notes.clear();
    }
}

TEST_F(NetworkSource, PlaylistFailuresAreBadUrls)
{
    Station station;
    ASSERT_TRUE(station.Start({"--pls-entry", "http://radio.example.com/song.mp3"}));
    std::string down = "http://127.0.0.1:" + std::to_string(radiotest::ClosedPort()) + "/listen.pls";
    for (const std::string& url : {down, station.Url("/listen.pls")}) {
        std::unique_ptr<MediaSource> source = Open(url);
        int32_t result = 1;
        EXPECT_TRUE(ReadUpTo(source.get(), 1000, &result).empty()) << url;
        EXPECT_EQ(result, 0);
        source->Close();
        window.Pump();
        ASSERT_EQ(window.notes.size(), 1u) << url;
        EXPECT_EQ(window.notes[0].message, static_cast<uint32_t>(MSG_BAD_URL)) << url;
        window.notes.clear();
    }
}

TEST_F(NetworkSource, StreamServerThatIsDownEndsAfterTheFirstBufferingNote)
{
    Station station;
    std::string down = "http://127.0.0.1:" + std::to_string(radiotest::ClosedPort()) + "/";
    ASSERT_TRUE(station.Start({"--pls-entry", down}));
    std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
    EXPECT_TRUE(ReadUpTo(source.get(), 1000).empty());
    source->Close();
    window.Pump();
    ASSERT_EQ(window.notes.size(), 1u);
    EXPECT_EQ(window.Count(MSG_BUFFERING, 1, 0), 1);
}

// A close ends the medium with its last byte, a stall through the reader's inactivity limit (a
// second here); the source then closes whatever the receiver is doing, and the window hears the
// stop once.
TEST_F(NetworkSource, StalledOrClosedStreamEndsTheMedium)
{
    StreamLimits limits;
    limits.readWaitMs = 1000;
    const struct {
        const char* fault;
        size_t audio;
    } cases[] = {
        // 60000 bytes of body: three 16000-byte blocks, each followed by its metadata (the first
        // title in 49 bytes, then 1), and 11949 bytes of a fourth block, which reach the reader
        // as they arrive whether the server then stalls or closes.
        {"--stall-after", 59949},
        {"--close-after", 59949},
    };
    for (const auto& c : cases) {
        Station station;
        ASSERT_TRUE(station.Start({c.fault, "60000"}));
        std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"), false, limits);
        int32_t result = 1;
        std::vector<uint8_t> audio = ReadUpTo(source.get(), 1000000, &result);
        EXPECT_EQ(result, 0) << c.fault;
        EXPECT_EQ(audio.size(), c.audio) << c.fault;
        EXPECT_TRUE(audio == radiotest::LoopedAudio(audio.size())) << c.fault;
        source->Close();
        window.PumpFor(100);
        EXPECT_EQ(window.Count(MSG_BUFFERING, 0, 0), 1) << c.fault;
        EXPECT_EQ(window.Count(MSG_STATE), 0) << c.fault;
        window.notes.clear();
    }
}

TEST_F(NetworkSource, StopCommandWaitingEndsThePrebufferWaitAndStaysQueued)
{
    Station station;
    ASSERT_TRUE(station.Start({"--stall-after", "100"}));
    ASSERT_TRUE(platform::PostThreadMessage(platform::Thread::CurrentId(), CMD_STOP, 0, 0));
    std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
    platform::Message waiting;
    EXPECT_TRUE(platform::PeekMessage(&waiting, CMD_STOP, CMD_STOP, true));
    // The medium is about to be closed: the decoder's probe gets what is there, not a wait.
    char probe[8192];
    uint32_t delivered = 1;
    EXPECT_EQ(source->Read(probe, sizeof(probe), &delivered), 0);
    EXPECT_LE(delivered, 100u);  // at most the bytes the server sent before it stalled
    source->Close();  // the receiver is blocked in its read: stopped in its place
    window.PumpFor(100);
    EXPECT_EQ(window.Count(MSG_BUFFERING, 0, 0), 1);
}

TEST_F(NetworkSource, CloseBreaksAPlaylistServerThatNeverAnswers)
{
    int error = 0;
    platform::SocketHandle mute = platform::ListenOnLoopback(0, &error);
    ASSERT_NE(mute, platform::kInvalidSocket);
    ASSERT_TRUE(platform::PostThreadMessage(platform::Thread::CurrentId(), CMD_STOP, 0, 0));
    std::unique_ptr<MediaSource> source =
        Open("http://127.0.0.1:" + std::to_string(platform::LocalPort(mute)) + "/listen.pls");
    platform::Message waiting;
    EXPECT_TRUE(platform::PeekMessage(&waiting, CMD_STOP, CMD_STOP, true));
    source->Close();
    // The connection the receiver waited on is gone: the server reads its end.
    platform::SocketHandle client = platform::AcceptOnSocket(mute, &error);
    ASSERT_NE(client, platform::kInvalidSocket);
    platform::SetSocketReceiveTimeout(client, 10000);
    char sink[4096];
    int32_t got = 1;
    while (got > 0) {
        got = platform::ReceiveFromSocket(client, sink, sizeof(sink), &error);
    }
    EXPECT_EQ(got, 0);
    platform::CloseSocket(client);
    platform::CloseSocket(mute);
    window.PumpFor(100);
    EXPECT_EQ(window.Count(MSG_BUFFERING, 0, 0), 1);
    EXPECT_EQ(window.Count(MSG_BAD_URL), 0);
}

}  // namespace

namespace {

// The receiver tries the playlist's entries in order until one brings audio; only the last one's
// failure is told.
TEST_F(NetworkSource, AnEntryThatFailsGivesWayToTheNext)
{
    Station good;
    ASSERT_TRUE(good.Start({"--speed", "8", "--name", "The Good One"}));
    Station notFound;
    ASSERT_TRUE(notFound.Start({"--status-line", "HTTP/1.0 404 Not Found"}));
    Station silent;
    ASSERT_TRUE(silent.Start({"--close-after", "0"}));
    std::string down = "http://127.0.0.1:" + std::to_string(radiotest::ClosedPort()) + "/stream";
    const struct {
        const char* name;
        std::string first;
    } cases[] = {
        {"no connection", down},
        {"an error status", notFound.Url("/stream")},
        {"no audio before the end", silent.Url("/stream")},
    };
    for (const auto& c : cases) {
        Station list;
        ASSERT_TRUE(list.Start({"--pls-entry", c.first, "--pls-entry", good.Url("/stream")}));
        std::unique_ptr<MediaSource> source = Open(list.Url("/listen.pls"));
        std::vector<uint8_t> audio = ReadUpTo(source.get(), 50000);
        EXPECT_TRUE(audio == radiotest::LoopedAudio(50000)) << c.name << ": " << audio.size();
        source->Close();
        window.Pump();
        EXPECT_EQ(window.Texts(MSG_HTTP_STATUS).size(), 1u) << c.name;
        EXPECT_NE(window.Texts(MSG_HTTP_STATUS).front().find("icy-name:The Good One"), std::string::npos) << c.name;
        EXPECT_EQ(window.Count(MSG_STATE), 0) << c.name;
        EXPECT_EQ(window.Count(MSG_BAD_URL), 0) << c.name;
        window.notes.clear();
    }
    // When every entry fails, the last one's failure is the one told.
    Station list;
    ASSERT_TRUE(list.Start({"--pls-entry", down, "--pls-entry", notFound.Url("/stream")}));
    std::unique_ptr<MediaSource> source = Open(list.Url("/listen.pls"));
    EXPECT_TRUE(ReadUpTo(source.get(), 1000).empty());
    source->Close();
    window.Pump();
    auto headers = window.Texts(MSG_HTTP_STATUS);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].rfind("HTTP/1.0 404", 0), 0u) << "the error reply, not its body as audio";
}

// A redirect to another server is asked of that server by its own name and port.
TEST_F(NetworkSource, ARedirectedStreamIsAskedOfItsNewServer)
{
    Station target;
    ASSERT_TRUE(target.Start({"--speed", "8"}));
    Station mover;
    ASSERT_TRUE(mover.Start({}));
    Station list;
    ASSERT_TRUE(list.Start({"--pls-entry", mover.Url("/to/" + std::to_string(target.port()) + "/stream")}));
    std::unique_ptr<MediaSource> source = Open(list.Url("/listen.pls"));
    std::vector<uint8_t> audio = ReadUpTo(source.get(), 20000);
    EXPECT_TRUE(audio == radiotest::LoopedAudio(20000)) << audio.size();
    source->Close();
    std::string requests = target.Requests();
    EXPECT_NE(requests.find("GET /stream HTTP/1.0\r\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("Host: 127.0.0.1:" + std::to_string(target.port()) + "\r\n"), std::string::npos)
        << requests;
    EXPECT_EQ(requests.find("Host: 127.0.0.1:" + std::to_string(mover.port())), std::string::npos) << requests;
}

// A listener that ran out of sound has the stream gather its pre-buffer again, and the host hears
// that it is buffering.
TEST_F(NetworkSource, AfterRunningDryTheStreamGathersItsPrebufferAgain)
{
    Station station;
    ASSERT_TRUE(station.Start({"--burst", "0"}));  // real time: 16000 bytes a second
    std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
    std::vector<uint8_t> block(40000);
    uint32_t got = 1;
    for (int i = 0; i < 1000 && got > 0; ++i) {
        ASSERT_EQ(source->ReadReady(block.data(), static_cast<uint32_t>(block.size()), &got), 1);
    }
    ASSERT_EQ(got, 0u) << "took all there was";
    window.Pump();
    window.notes.clear();
    source->Rebuffer();
    window.Pump();
    ASSERT_FALSE(window.notes.empty());
    EXPECT_EQ(window.notes.front().message, static_cast<uint32_t>(MSG_BUFFERING));
    EXPECT_EQ(window.notes.front().wParam, 1u);
    // Nothing until about a second of the stream is there again, then all of it at once.
    uint64_t giveUpAt = platform::NowMs() + 20000;
    while (got == 0 && platform::NowMs() < giveUpAt) {
        ASSERT_EQ(source->ReadReady(block.data(), static_cast<uint32_t>(block.size()), &got), 1);
        if (got == 0) {
            platform::SleepMs(10);
        }
    }
    EXPECT_GE(got, 15000u);
    source->Close();
}

// An AAC stream gathers about a second of itself before it plays, its rate learned from its
// frames as an MPEG stream's is from its headers: at 32 kbit/s the largest pre-buffer would be
// eight seconds of it.
TEST_F(NetworkSource, AnAacStreamGathersAboutASecondOfItselfBeforeItPlays)
{
    media::TempDir dir;
    std::string aac = dir.File("slow.aac");
    constexpr double kSeconds = 20.0;
    ASSERT_TRUE(media::EncodeAac(aac, 44100, 2, kSeconds, 32));
    double bytesPerSecond = static_cast<double>(media::ReadFile(aac).size()) / kSeconds;
    Station station;
    ASSERT_TRUE(station.Start({"--burst", "0", "--content-type", "audio/aac", "--no-metaint"}, aac));
    // The open returns once the pre-buffer is gathered: what is there is its target and the
    // little that came on since.
    std::unique_ptr<MediaSource> source = Open(station.Url("/listen.pls"));
    std::vector<uint8_t> block(40000);
    uint32_t got = 0;
    ASSERT_EQ(source->ReadReady(block.data(), static_cast<uint32_t>(block.size()), &got), 1);
    EXPECT_GE(got, 0.75 * bytesPerSecond);
    EXPECT_LT(got, 4 * bytesPerSecond);
    source->Close();
}

// An https station behind a certificate that verifies: nginx in front of the demo station.
class HttpsSource : public NetworkSource {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.Start({"--speed", "8", "--title-every", "1"}));
        std::string error;
        ASSERT_TRUE(front.Start(station.port(), &error)) << error;
        ASSERT_TRUE(front.AddFile("https.pls", Playlist({front.Url("/stream")})));
    }

    static std::string Playlist(const std::vector<std::string>& entries)
    {
        std::string text = "[playlist]\nNumberOfEntries=" + std::to_string(entries.size()) + "\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            text += "File" + std::to_string(i + 1) + "=" + entries[i] + "\n";
        }
        return text + "Version=2\n";
    }

    Station station;
    radiotest::HttpsFront front;
};

TEST_F(HttpsSource, MediaFilesAndStationsPlayLikeTheirHttpForms)
{
    radiotest::CaFileSetting trust(radiotest::TestCaFile());
    const auto& mp3 = radiotest::TestMp3Bytes();
    const struct {
        const char* name;
        std::string url;
        int32_t directMedia;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"https media file", front.Url("/tone.mp3"), 1, mp3},
        {"http media file redirected to https", front.PlainUrl("/tone.mp3"), 1, mp3},
        {"https playlist naming an https stream", front.Url("/files/https.pls"), 0, radiotest::LoopedAudio(100000)},
        {"http playlist naming an https stream", front.PlainUrl("/files/https.pls"), 0,
         radiotest::LoopedAudio(100000)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<MediaSource> source = Open(c.url, c.directMedia);
        std::vector<uint8_t> bytes = ReadUpTo(source.get(), c.directMedia != 0 ? 10 * 1000 * 1000 : c.expected.size());
        EXPECT_TRUE(bytes == c.expected) << c.name << ": " << bytes.size();
        source->Close();
        window.Pump();
        EXPECT_EQ(window.Count(MSG_BAD_URL), 0) << c.name;
        if (c.directMedia == 0) {
            // The metadata came through the https front and were taken out of the audio.
            ASSERT_FALSE(window.Texts(MSG_STREAM_TITLE).empty()) << c.name;
            EXPECT_EQ(window.Texts(MSG_STREAM_TITLE)[0], "StreamTitle='VexaCast Demo - First Song';") << c.name;
        }
        window.notes.clear();
    }
}

// The host hears of a certificate that does not verify as soon as the open is over, and nothing
// is fetched from the server behind it: not the stream, not a plain http entry after it.
TEST_F(HttpsSource, AnUntrustedCertificateIsToldAtOnceAndEndsTheMedium)
{
    std::string wrongName = "https://127.0.0.1:" + std::to_string(front.wrongNamePort());
    ASSERT_TRUE(front.AddFile("downgrade.pls", Playlist({wrongName + "/stream", station.Url("/stream")})));
    const std::string& testCa = radiotest::TestCaFile();
    const struct {
        const char* name;
        std::string url;
        int32_t directMedia;
        std::string caFile;
    } cases[] = {
        {"https media file, CA not given", front.Url("/tone.mp3"), 1, ""},
        {"media file redirected to https, CA not given", front.PlainUrl("/tone.mp3"), 1, ""},
        {"certificate for another host", wrongName + "/tone.mp3", 1, testCa},
        {"https playlist, CA not given", front.Url("/files/https.pls"), 0, ""},
        {"https stream of a playlist, CA not given", front.PlainUrl("/files/https.pls"), 0, ""},
        {"untrusted entry before a plain http one", front.PlainUrl("/files/downgrade.pls"), 0, testCa},
    };
    for (const auto& c : cases) {
        radiotest::CaFileSetting trust(c.caFile);
        std::unique_ptr<MediaSource> source = Open(c.url, c.directMedia);
        window.Pump();
        EXPECT_EQ(window.Count(MSG_BAD_URL, BAD_URL_UNTRUSTED_CERTIFICATE, 0), 1) << c.name;
        int32_t result = 1;
        EXPECT_TRUE(ReadUpTo(source.get(), 1000, &result).empty()) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        source->Close();
        window.Pump();
        EXPECT_EQ(window.Count(MSG_BAD_URL), 1) << c.name;
        EXPECT_EQ(window.Count(MSG_HTTP_STATUS), 0) << c.name;
        window.notes.clear();
    }
    EXPECT_EQ(station.Requests(), "");
}

// Through the engine: every open reaches the network as it itself says, as a media file fetched as
// it is or as a playlist whose entries are tried, whatever the opens before it said.
class NetworkOpen : public ControllerTest {
protected:
    // The first state after the stop that comes before every open: STATE_PLAYING or STATE_ENDED.
    int Outcome()
    {
        auto outcome = [this] {
            auto it = std::find_if(states.begin(), states.end(), [](int s) { return s != STATE_STOPPED; });
            return it != states.end() ? *it : 0;
        };
        RunUntil([&] { return outcome() != 0; });
        return outcome();
    }
};

TEST_F(NetworkOpen, EachOpenCarriesItsOwnDirectMediaFlag)
{
    Station station;
    ASSERT_TRUE(station.Start({"--speed", "8"}));
    const struct {
        const char* path;
        bool directMedia;
        int outcome;
    } cases[] = {
        {"/tone.mp3", true, STATE_PLAYING},
        {"/tone.mp3", false, STATE_ENDED},  // read as a playlist, it names no station
        {"/listen.pls", false, STATE_PLAYING},
        {"/tone.mp3", true, STATE_PLAYING},
    };
    for (const auto& c : cases) {
        states.clear();
        controller.PostStop();
        controller.PostOpen(station.Url(c.path).c_str(), MediaKind::Mpeg, c.directMedia);
        controller.PostPlay();
        EXPECT_EQ(Outcome(), c.outcome) << c.path << (c.directMedia ? " as a media file" : " as a playlist");
    }
}

}  // namespace
