// Long use through the public header: a thousand playback calls at random moments over local
// media of the three kinds and a stalled station, and cut files played through the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "input/Station.h"
#include "soak/SoakSupport.h"
#include "support/Media.h"
#include "support/TestHost.h"

namespace {

// Faster than real time, so that media also end on their own now and then.
constexpr double kSpeed = 8.0;
constexpr int kCalls = 1000;
constexpr unsigned kStopWaitMs = 20000;
// The random gap between two calls: enough for calls to land while opening, while playing and
// after an end or a stop, which the soak prints.
constexpr uint32_t kMaxGapMs = 14;

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::UseVirtualOutput("", kSpeed);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }

    void TearDown() override { ExitVexaCast(); }

    void Play(const std::string& url)
    {
        SetCastURL(url.c_str());
        StartCast();
    }

    // A Pause whose toggle comes back: the engine has handled everything posted before it, and
    // the window has passed on everything the engine posted before that.
    bool Barrier()
    {
        ++pauses_;
        Pause();
        return host.RunUntil([&] { return host.Count(MSG_STATE, STATE_PAUSE_TOGGLED) >= pauses_; }, kStopWaitMs);
    }

    TestHost host;
    int pauses_ = 0;
};

uint32_t SoakSeed()
{
    const char* text = std::getenv("VEXACAST_SOAK_SEED");
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 20240611u;
}

// Each StopCast is followed by a barrier: once the engine has caught up, nothing plays.
TEST_F(SoakTest, AThousandCallsAtRandomMomentsLeaveTheModuleStoppedAfterEveryStop)
{
    const soak::SmallMedia& files = soak::Media();
    ASSERT_FALSE(files.wav.empty());
    // The head, then nothing: an open of it waits for data until a stop.
    radiotest::Station station;
    ASSERT_TRUE(station.Start({"--stall-after", "0"}, radiotest::TestMp3()));
    const std::string stalled = station.Url("/listen.pls");
    const std::vector<std::string> media = {files.wav, files.mp3, files.mp3Vbr, files.ogg};

    const uint32_t seed = SoakSeed();
    std::printf("soak: %d calls, seed %u (VEXACAST_SOAK_SEED repeats a run)\n", kCalls, seed);
    std::mt19937 random(seed);
    auto below = [&random](uint32_t n) { return static_cast<int>(random() % n); };
    int starts = 0, stops = 0, seeks = 0, pauses = 0, equalizers = 0, stalledStarts = 0;
    // Where the calls land, as the host sees it: before the start's medium played, while it
    // plays, or after it ended or was stopped.
    int opening = 0, playing = 0, idle = 0;
    size_t startedAt = 0;  // notifications seen when the last start was made
    bool started = false;
    auto tally = [&] {
        VcLParam last = 0;
        const auto& notes = host.Notifications();
        for (size_t i = startedAt; i < notes.size(); ++i) {
            if (notes[i].code == MSG_STATE && notes[i].data != STATE_PAUSE_TOGGLED) {
                last = notes[i].data;
            }
        }
        if (!started || last == STATE_ENDED || last == STATE_STOPPED) {
            ++idle;
        } else {
            ++(last == STATE_PLAYING ? playing : opening);
        }
    };
    soak::Watchdog watchdog("the soak", 240);
    for (int call = 0; call < kCalls; ++call) {
        tally();
        int pick = below(100);
        if (pick < 22) {
            // One start in twenty goes to the stalled station.
            bool network = below(20) == 0;
            Play(network ? stalled : media[static_cast<size_t>(below(static_cast<uint32_t>(media.size())))]);
            ++starts;
            started = true;
            startedAt = host.Notifications().size();
            stalledStarts += network ? 1 : 0;
        } else if (pick < 40) {
            StopCast();
            ++stops;
            ASSERT_TRUE(Barrier()) << "call " << call << ": the engine did not answer after a stop";
            started = false;
            ASSERT_EQ(IsPlay(), 0) << "call " << call << ": still playing after a stop";
        } else if (pick < 62) {
            // Mostly within the medium, sometimes far outside it.
            int position = below(10) == 0 ? static_cast<int>(random()) : below(121) - 10;
            Seek(position);
            ++seeks;
        } else if (pick < 78) {
            ++pauses_;
            Pause();
            ++pauses;
        } else {
            int bands[8];
            for (int& band : bands) {
                band = below(601) - 300;
            }
            SetEQ(below(2), bands);
            ++equalizers;
        }
        host.RunFor(static_cast<unsigned>(below(kMaxGapMs + 1)));
    }
    StopCast();
    ASSERT_TRUE(Barrier());
    EXPECT_EQ(IsPlay(), 0);
    std::printf("soak: %d starts (%d of the stalled station), %d stops, %d seeks, %d pauses, %d equalizer "
                "settings; %d played, %d ended; calls made %d while opening, %d while playing, %d while "
                "stopped or ended\n",
                starts, stalledStarts, stops, seeks, pauses, equalizers, host.Count(MSG_STATE, STATE_PLAYING),
                host.Count(MSG_STATE, STATE_ENDED), opening, playing, idle);
    EXPECT_GT(host.Count(MSG_STATE, STATE_PLAYING), 0);
    soak::TimedExit("after the soak");
}

// Cut files through the engine: one that holds no sound is refused, told by one STATE_ENDED with
// no STATE_PLAYING; one cut within its sound plays and ends; either way the engine goes on
// answering.
TEST_F(SoakTest, CutFilesThroughTheEngineOpenOrEnd)
{
    const soak::SmallMedia& files = soak::Media();
    media::TempDir dir;
    for (const std::string& path : {files.wav, files.mp3, files.ogg}) {
        std::vector<uint8_t> whole = media::ReadFile(path);
        ASSERT_FALSE(whole.empty());
        for (size_t cut : {size_t{12}, whole.size() / 3, whole.size() - 1}) {
            SCOPED_TRACE(path + " cut at " + std::to_string(cut));
            std::string cutPath = dir.File("cut" + path.substr(path.rfind('.')));
            ASSERT_TRUE(media::WriteFile(cutPath, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))));
            host.Clear();
            pauses_ = 0;
            Play(cutPath);
            if (cut == 12) {
                ASSERT_TRUE(Barrier());
                EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
                EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
            } else {
                EXPECT_TRUE(host.RunUntil([&] { return host.Count(MSG_STATE, STATE_ENDED) > 0; }, 20000));
                EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 1);
                ASSERT_TRUE(Barrier());
            }
            EXPECT_EQ(IsPlay(), 0);
        }
    }
}

}  // namespace
