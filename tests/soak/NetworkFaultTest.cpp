// Radio servers that misbehave, on loopback, played through the public header: ExitVexaCast at
// every phase of a network open returns, and each fault ends with the notifications the module
// is to give for it.
#include <chrono>
#include <string>
#include <vector>

#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/Station.h"
#include "soak/SoakSupport.h"

namespace {

using radiotest::Station;

class NetworkFaultTest : public PlaybackTest {
protected:
    bool WaitFor(unsigned code, unsigned timeoutMs = 20000)
    {
        return host.RunUntil([&] { return host.Count(code) > 0; }, timeoutMs);
    }

    bool WaitForRequest(const Station& station, const std::string& line, unsigned timeoutMs = 20000)
    {
        return host.RunUntil([&] { return station.Requests().find(line) != std::string::npos; }, timeoutMs);
    }

    // A Pause whose toggle comes back: the engine has handled everything posted before it. Only
    // while nothing plays (it would pause playback).
    bool EngineAnswers(unsigned timeoutMs = 20000)
    {
        int before = host.Count(MSG_STATE, STATE_PAUSE_TOGGLED);
        Pause();
        return host.RunUntil([&] { return host.Count(MSG_STATE, STATE_PAUSE_TOGGLED) > before; }, timeoutMs);
    }

    // After it played, the listener ran out of sound: the buffering the engine tells when the
    // output runs dry, with the stream buffer empty (the receiver tells no fill level of 0 while
    // the stream goes on). The decoder then waits on the stream.
    bool WaitUntilRanDry(unsigned timeoutMs = 20000)
    {
        return host.RunUntil(
            [&] {
                bool played = false;
                for (const auto& note : host.Notifications()) {
                    played = played || (note.code == MSG_STATE && note.data == STATE_PLAYING);
                    if (played && note.code == MSG_BUFFERING && note.data == 0) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    void Restart()
    {
        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }
};

// Each phase is entered, left to run for a moment, and then the module is shut down.
TEST_F(NetworkFaultTest, ExitReturnsAtEveryPhaseOfANetworkOpen)
{
    enum class Until { Request, Playlist, StationName, Playing, RanDry };
    const struct {
        const char* phase;
        std::vector<std::string> options;
        Until until;
        std::vector<unsigned> delaysMs;
    } cases[] = {
        // The playlist request is read and never answered.
        {"playlist fetch", {"--stall-playlist"}, Until::Playlist, {0, 600}},
        // The stream request is read and never answered.
        {"stream open", {"--stall-open"}, Until::Request, {0, 600}},
        // The reply's head stops after its first 40 bytes.
        {"header", {"--split-header", "40", "--split-pause", "60000"}, Until::Request, {100, 600}},
        // The head is complete, no audio follows: the open waits for its first stretch of data.
        {"pre-buffer", {"--stall-after", "0"}, Until::StationName, {0, 600}},
        {"streaming", {"--speed", "5"}, Until::Playing, {0, 700}},
        // 60,000 bytes of stream (three whole blocks), then the connection is held without a byte
        // more: while they play, and once they have run out (within the read limit).
        {"stalled stream", {"--stall-after", "60000"}, Until::Playing, {0}},
        {"stalled stream, run dry", {"--stall-after", "60000"}, Until::RanDry, {0}},
        // Played from a burst, then one byte a second, each audio byte its own metadata block.
        {"drip", {"--drip", "1", "--metaint", "1", "--burst", "131072"}, Until::Playing, {0}},
        {"drip, burst run out", {"--drip", "1", "--metaint", "1", "--burst", "131072"}, Until::RanDry, {0}},
    };
    for (const auto& c : cases) {
        for (unsigned delay : c.delaysMs) {
            std::string phase = c.phase;
            SCOPED_TRACE(phase + ", " + std::to_string(delay) + " ms in");
            Station station;
            ASSERT_TRUE(station.Start(c.options));
            Play(station.Url("/listen.pls"));
            switch (c.until) {
            case Until::Playlist:
                ASSERT_TRUE(WaitForRequest(station, "GET /listen.pls"));
                break;
            case Until::Request:
                ASSERT_TRUE(WaitForRequest(station, "GET /stream"));
                break;
            case Until::StationName:
                ASSERT_TRUE(WaitFor(MSG_HTTP_STATUS));
                break;
            case Until::Playing:
                ASSERT_TRUE(WaitForState(STATE_PLAYING));
                break;
            case Until::RanDry:
                ASSERT_TRUE(WaitUntilRanDry());
                break;
            }
            host.RunFor(delay);
            soak::TimedExit("during " + phase);
            Restart();
        }
    }
}

// A stop while the decoder waits on a stalled stream is answered at once, as a stop: the read it
// cut short does not make the medium look ended.
TEST_F(NetworkFaultTest, StopDuringAStallIsAStopNotAnEnd)
{
    Station station;
    ASSERT_TRUE(station.Start({"--stall-after", "60000"}));
    Play(station.Url("/listen.pls"));
    ASSERT_TRUE(WaitUntilRanDry());  // the burst has played; the decoder now waits for more
    // The playing flag outlives an earlier test's exit, so its stop may have been told already.
    int stops = host.Count(MSG_STATE, STATE_STOPPED);
    StopCast();
    ASSERT_TRUE(host.RunUntil([&] { return host.Count(MSG_STATE, STATE_STOPPED) > stops; }, 20000));
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 0);
    EXPECT_EQ(IsPlay(), 0);
}

// Everything after a valid head is noise: the station is named, nothing plays, and the module
// gives the stream up by itself (the Pause queued behind the open is answered).
TEST_F(NetworkFaultTest, GarbageAfterAValidHeaderEndsTheOpen)
{
    Station station;
    ASSERT_TRUE(station.Start({"--garbage-after-header", "--speed", "4"}));
    Play(station.Url("/listen.pls"));
    EXPECT_TRUE(EngineAnswers(60000));
    EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"VexaCast Demo Station"});
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
    EXPECT_EQ(IsPlay(), 0);
    soak::TimedExit("garbage stream given up");
}

// A head that never ends cannot be opened as a stream: nothing beyond the start of buffering
// reaches the host, and the open ends by itself (the Pause queued behind it is answered).
TEST_F(NetworkFaultTest, EndlessHeaderIsAStreamThatDoesNotOpen)
{
    Station station;
    ASSERT_TRUE(station.Start({"--endless-header", "--speed", "20"}));
    Play(station.Url("/listen.pls"));
    EXPECT_TRUE(EngineAnswers(60000));
    ASSERT_TRUE(WaitForRequest(station, "GET /stream"));
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
    EXPECT_EQ(host.Count(MSG_HTTP_STATUS), 0);
    EXPECT_EQ(host.Count(MSG_BAD_URL), 0);
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_BUFFERING) {
            EXPECT_EQ(note.data, 0);
        }
    }
    EXPECT_EQ(IsPlay(), 0);
}

// Interval 1: a length byte behind every audio byte. The stream still plays from its first
// byte, and the titles come through.
TEST_F(NetworkFaultTest, MetadataIntervalOfOnePlaysTheWholeStream)
{
    static const std::vector<int16_t> reference = mpegtest::DecodeReference(radiotest::TestMp3Bytes()).samples;
    ExitVexaCast();
    media::UseVirtualOutput(Recording(), 1.0);  // slower than the station, so no gap opens
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    Station station;
    ASSERT_TRUE(station.Start({"--metaint", "1", "--speed", "3", "--title-every", "1"}));
    auto began = std::chrono::steady_clock::now();
    Play(station.Url("/listen.pls"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    ASSERT_TRUE(host.RunUntil([&] { return host.Count(MSG_STREAM_TITLE) >= 2; }, 20000));
    // The recording must hold the stream's first two seconds: wait until three have been heard.
    auto heard = [&] {
        int seconds = 0;
        for (const auto& note : host.Notifications()) {
            seconds = note.code == MSG_POSITION ? note.format.positionSeconds : seconds;
        }
        return seconds;
    };
    ASSERT_TRUE(host.RunUntil([&] { return heard() >= 3; }, 30000));
    StopCast();
    EXPECT_TRUE(WaitForState(STATE_STOPPED));
    EXPECT_EQ(IsPlay(), 0);
    ExitVexaCast();
    // A block after every byte: the fill level is still told only as it changes, at most ten
    // times a second, not after each block (which floods the host's queue).
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LE(host.Count(MSG_BUFFERING), 10 * (seconds + 1) + 4);
    auto titles = host.Texts(MSG_STREAM_TITLE);
    EXPECT_EQ(titles[0], "'VexaCast Demo - First Song';");
    EXPECT_EQ(titles[1], "'VexaCast Demo - Second Song';");
    std::vector<int16_t> start(reference.begin(), reference.begin() + 2 * 44100 * 2);
    EXPECT_GE(mpegtest::LocateWhole(Played(), start, mpegtest::kDitherTolerance), 0);
}

// Interval 2^31-1 never finds room for two blocks: nothing is read and nothing plays, and a
// stop ends the wait at once.
TEST_F(NetworkFaultTest, MetadataIntervalOfTwoToThe31stReadsNothingUntilStopped)
{
    Station station;
    ASSERT_TRUE(station.Start({"--metaint", "2147483647"}));
    Play(station.Url("/listen.pls"));
    ASSERT_TRUE(WaitFor(MSG_HTTP_STATUS));
    EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"VexaCast Demo Station"});
    host.RunFor(1500);
    StopCast();
    EXPECT_TRUE(EngineAnswers());
    EXPECT_TRUE(host.RunUntil([&] { return host.Count(MSG_BUFFERING, 0) >= 2; }, 5000));
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_BUFFERING) {
            EXPECT_EQ(note.data, 0);
        }
    }
    EXPECT_EQ(IsPlay(), 0);
}

}  // namespace
