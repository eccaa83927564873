// The engine's command handling, seen in the raw state messages it posts (no playing filter):
// the controller drives it with a window of the test's own as its callback window.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/Commands.h"
#include "common/MediaKind.h"
#include "directory/LoopbackServer.h"
#include "engine/ControllerFixture.h"
#include "engine/PcmBytes.h"
#include "engine/PlayerController.h"
#include "engine/SoundOutput.h"
#include "platform/MessageQueue.h"
#include "platform/SoundBuffer.h"
#include "platform/Thread.h"
#include "platform/posix/testing/SteppedOutput.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

using EngineCommandsTest = ControllerTest;

}  // namespace

TEST_F(EngineCommandsTest, PlayWithoutAnOpenMediumPostsNothing)
{
    controller.PostPlay();
    Pause();
    ASSERT_TRUE(EngineCaughtUp());
    EXPECT_EQ(states, (std::vector<int>{STATE_PAUSE_TOGGLED, STATE_PAUSE_TOGGLED}));
}

TEST_F(EngineCommandsTest, AnotherFormatDrainsClosesAndReopens)
{
    controller.PostOpen(Wav("a.wav", 44100, 8.0).c_str(), MediaKind::Wave);  // still playing at the next open
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(1));
    controller.PostOpen(Wav("b.wav", 48000, 0.5).c_str(), MediaKind::Wave);  // no stop in between
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(4));
    // The drained output's STATE_STOPPED may follow the end in the same tick.
    EXPECT_EQ(FirstStates(4), (std::vector<int>{STATE_PLAYING, STATE_STOPPED, STATE_PLAYING, STATE_ENDED}))
        << "drained and closed, reopened for 48 kHz, played to the end";
}

TEST_F(EngineCommandsTest, TheSameFormatGoesOnWithoutAReopen)
{
    controller.PostOpen(Wav("a.wav", 44100, 8.0).c_str(), MediaKind::Wave);  // still playing at the next open
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(1));
    controller.PostOpen(Wav("b.wav", 44100, 0.5).c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(3));
    EXPECT_EQ(FirstStates(3), (std::vector<int>{STATE_PLAYING, STATE_PLAYING, STATE_ENDED}));
}

TEST_F(EngineCommandsTest, AFormatChangeWhilePausedDoesNotWaitForADrainThatNeverComes)
{
    controller.PostOpen(Wav("a.wav", 44100, 8.0).c_str(), MediaKind::Wave);  // still playing at the next open
    controller.PostPlay();
    Pause();
    ASSERT_TRUE(RunUntilStates(2));
    controller.PostOpen(Wav("b.wav", 48000, 0.5).c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(5));
    EXPECT_EQ(FirstStates(5), (std::vector<int>{STATE_PLAYING, STATE_PAUSE_TOGGLED, STATE_STOPPED, STATE_PLAYING,
                                        STATE_ENDED}));
}

// The kind that travels with an open picks its decoder from the table alone: a kind that no
// decoder plays fails the open, however playable the file is, and never reaches another decoder.
TEST_F(EngineCommandsTest, AnOpenOfAKindNoDecoderPlaysFails)
{
    std::string wav = Wav("a.wav", 44100, 0.5);
    std::string mp3 = dir.File("a.mp3");
    ASSERT_TRUE(media::Encode("lame --quiet --cbr -b 128 {in} {out}", wav, mp3));
    for (auto kind : {MediaKind::None, static_cast<MediaKind>(kMediaKindCount), static_cast<MediaKind>(-1)}) {
        states.clear();
        controller.PostOpen(mp3.c_str(), kind);
        controller.PostPlay();
        ASSERT_TRUE(RunUntilStates(1));
        // An open that found a decoder would tell STATE_PLAYING first.
        EXPECT_EQ(states.front(), STATE_ENDED) << static_cast<int>(kind);
    }
    states.clear();
    controller.PostOpen(mp3.c_str(), MediaKind::Mpeg);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(1));
    EXPECT_EQ(states.front(), STATE_PLAYING) << "the same file plays when its kind is known";
}

TEST_F(EngineCommandsTest, QueuedOpensCollapseToTheLast)
{
    std::string a = Wav("a.wav", 44100, 6.0);
    std::string c = Wav("c.wav", 48000, 0.5);
    controller.PostOpen(a.c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(1));
    // The engine is held in the open of a station that has taken the request and sends nothing:
    // the opens posted meanwhile are all queued when it comes back, and each but the last finds
    // another one waiting.
    auto station = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Stall);
    controller.PostOpen(station->Url("/held.mp3").c_str(), MediaKind::Stream);
    ASSERT_TRUE(station->WaitForRequests(1, testsupport::kPatienceMs));
    controller.PostOpen(dir.File("missing-1.wav").c_str(), MediaKind::Wave);
    controller.PostOpen(dir.File("missing-2.wav").c_str(), MediaKind::Wave);
    controller.PostOpen(c.c_str(), MediaKind::Wave);
    controller.PostPlay();
    station.reset();  // the held open fails
    ASSERT_TRUE(RunUntilStates(5));
    ASSERT_TRUE(EngineCaughtUp());
    // The station's open fails; c, of another rate, drains a's sound first.
    EXPECT_EQ(FirstStates(5), (std::vector<int>{STATE_PLAYING, STATE_ENDED, STATE_STOPPED, STATE_PLAYING, STATE_ENDED}))
        << "the missing files were never opened (no STATE_ENDED for them)";
    EXPECT_EQ(Seen(STATE_ENDED), 2);
}

TEST_F(EngineCommandsTest, SeekAndPauseWithoutAnOpenOutput)
{
    controller.PostSeek(50);
    Pause();
    controller.PostStop();
    ASSERT_TRUE(RunUntilStates(2));
    EXPECT_EQ(states, (std::vector<int>{STATE_PAUSE_TOGGLED, STATE_STOPPED}));
}

TEST_F(EngineCommandsTest, CommandsQueuedBehindQuitAreStillHandled)
{
    // At 22,050 Hz mono the buffer holds almost 6 s, queued by the time the first second is
    // heard; the medium lasts longer, so it does not end meanwhile.
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 22050, 1, media::Signal(22050, 1, 9.0)));
    controller.PostOpen(dir.File("a.wav").c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntil([this] { return positions >= 2; }));
    // Another format: the engine drains the old sound (more than a second here) before it
    // takes its next command, so the quit and the pause behind it are queued together (an idle
    // engine could wake for the quit alone).
    controller.PostOpen(Wav("b.wav", 48000, 0.5).c_str(), MediaKind::Wave);
    platform::ThreadId engine = controller.EngineThreadId();
    ASSERT_TRUE(platform::PostThreadMessage(engine, CMD_QUIT, 0, 0));
    platform::PostThreadMessage(engine, CMD_PAUSE, 0, 0);
    ASSERT_TRUE(RunUntilStates(4));
    EXPECT_EQ(states, (std::vector<int>{STATE_PLAYING, STATE_STOPPED, STATE_STOPPED, STATE_PAUSE_TOGGLED}))
        << "the drain's stop, the quit's, then the pause queued behind the quit";
}

TEST(VolumeConversions, Table)
{
    const int table[][3] = {
        // host value, volume, pan
        {-100, -10000, 10000}, {-99, -10000, 2475}, {0, -10000, 0}, {1, -2475, -25},
        {50, -1250, -1250},    {99, -25, -2475},    {100, 0, -10000},
    };
    for (const auto& row : table) {
        EXPECT_EQ(PlayerController::VolumeToBuffer(static_cast<int16_t>(row[0])), row[1]) << row[0];
        EXPECT_EQ(PlayerController::BalanceToPan(static_cast<int16_t>(row[0])), row[2]) << row[0];
        EXPECT_EQ(PlayerController::BalanceFromPan(row[2]), row[0]) << row[0];
        if (row[0] > 0) {
            EXPECT_EQ(PlayerController::VolumeFromBuffer(row[1]), row[0]) << row[0];
        }
    }
    EXPECT_EQ(PlayerController::VolumeToBuffer(-5), -10000);
    EXPECT_EQ(PlayerController::VolumeFromBuffer(-10000), 0);
    EXPECT_EQ(PlayerController::VolumeToBuffer(101), 25) << "no upper limit";
    EXPECT_EQ(PlayerController::VolumeFromBuffer(25), 101);
    EXPECT_EQ(PlayerController::BalanceToPan(300), -10000);
}

TEST(EngineWithoutDevice, AMediumEndsAndTheEngineWaitsQuietly)
{
    media::TempDir dir;
    media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 1.0));
    setenv("VEXACAST_OUTPUT", "alsa", 1);
    setenv("VEXACAST_ALSA_DEVICE", "no-such-device", 1);
    std::vector<int> states;
    VcWindow window = VcCreateHostWindow(
        [](VcWindow, unsigned int message, VcWParam wParam, VcLParam, void* user) -> VcLParam {
            if (message == MSG_STATE) {
                static_cast<std::vector<int>*>(user)->push_back(static_cast<int>(wParam));
            }
            return 0;
        },
        &states);
    PlayerController controller;
    controller.Start(window);
    controller.PostOpen(dir.File("a.wav").c_str(), MediaKind::Wave);
    controller.PostPlay();
    uint64_t deadline = platform::NowMs() + 5000;
    while (states.size() < 2 && platform::NowMs() < deadline) {
        VcRunMessages(20, nullptr);
    }
    // The engine thread is idle now: its CPU time stays flat while we wait.
    timespec before{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    for (int i = 0; i < 10; ++i) {
        VcRunMessages(20, nullptr);
    }
    timespec after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    double busy = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_LT(busy, 0.1) << "the engine spins without a device";
    controller.Shutdown(platform::kInfinite);
    VcDestroyHostWindow(window);
    unsetenv("VEXACAST_ALSA_DEVICE");
    EXPECT_EQ(states, (std::vector<int>{STATE_PLAYING, STATE_ENDED}));
}

TEST_F(EngineCommandsTest, APauseRightAfterAnEqualizerSwitchHolds)
{
    controller.PostOpen(Wav("a.wav", 44100, 6.0).c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntil([this] { return positions >= 2; })) << "playing, its buffer topped up";
    const int flat[8] = {};
    controller.PostEqualizer(1, flat);  // asks for a refill at the cursor
    Pause();             // handled in the same batch
    ASSERT_TRUE(RunUntilStates(2));
    Settle(50);
    size_t before = media::ReadFile(Recording()).size();
    Settle(300);
    EXPECT_EQ(media::ReadFile(Recording()).size(), before) << "the buffer plays on although paused";
}

// A seek stops the buffer until the next refill; an open of another rate handled before that
// refill must not wait for the stopped buffer to play out, nor must the shutdown. The engine is
// kept busy meanwhile (draining for b's change of rate, or, when c's open already waits behind
// b's, skipping b), so that the seek and c's open are handled in one go, before any refill.
TEST_F(EngineCommandsTest, AChangeOfRateRightAfterASeekDoesNotWaitForAStoppedBuffer)
{
    running = false;  // shut down below, within a bound
    std::string a = Wav("a.wav", 44100, 8.0);
    std::string b = Wav("b.wav", 48000, 8.0);
    std::string c = Wav("c.wav", 22050, 1.0);
    controller.PostOpen(a.c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilStates(1));
    controller.PostOpen(b.c_str(), MediaKind::Wave);
    controller.PostPlay();
    controller.PostSeek(50);
    controller.PostOpen(c.c_str(), MediaKind::Wave);
    Pause();
    EXPECT_TRUE(RunUntil([this] { return Seen(STATE_PAUSE_TOGGLED) == 1; }, 10000));
    Pause();
    EXPECT_TRUE(RunUntil([this] { return Seen(STATE_ENDED) == 1; }, 10000));
    EXPECT_TRUE(controller.Shutdown(10000)) << "the engine thread hangs";
    // From the play before the seek on: c's output opened without a drain, paused, resumed, ended.
    auto played = std::find(states.rbegin(), states.rend(), STATE_PLAYING);
    ASSERT_NE(played, states.rend());
    std::vector<int> after(played.base() - 1, states.end());
    after.resize(std::min<size_t>(after.size(), 5));
    EXPECT_EQ(after, (std::vector<int>{STATE_PLAYING, STATE_STOPPED, STATE_PAUSE_TOGGLED, STATE_PAUSE_TOGGLED,
                                       STATE_ENDED}));
    media::Wav recording;
    ASSERT_TRUE(media::ReadWav(Recording(), &recording));
    EXPECT_EQ(recording.sampleRate, 22050u);
}

namespace {

// The output on a device whose play cursor never moves (the stepped test backend, left alone),
// as a device that stopped taking sound looks to the module.
class StalledDeviceTest : public ControllerTest {
protected:
    void ChooseOutput() override
    {
        unsetenv("VEXACAST_OUTPUT");  // the timer ticks at its real period
        platform::posix::testing::UseSteppedOutput(true);
        platform::posix::testing::SetSteppedPlayCursor(0);
    }

    void TearDown() override
    {
        ControllerTest::TearDown();
        platform::posix::testing::UseSteppedOutput(false);
    }
};

}  // namespace

// A drain before a change of rate waits no longer than the queued sound lasts, and a margin.
TEST_F(StalledDeviceTest, AChangeOfRateGivesUpADrainThatNeverEnds)
{
    running = false;
    std::string a = Wav("a.wav", 44100, 8.0);
    std::string b = Wav("b.wav", 48000, 1.0);
    controller.PostOpen(a.c_str(), MediaKind::Wave);
    controller.PostPlay();
    EXPECT_TRUE(RunUntilStates(1));
    Pause();  // the buffer is filled before the pause, if not before
    Pause();
    controller.PostOpen(b.c_str(), MediaKind::Wave);
    controller.PostPlay();
    EXPECT_TRUE(RunUntilStates(5, 20000));
    EXPECT_EQ(states, (std::vector<int>{STATE_PLAYING, STATE_PAUSE_TOGGLED, STATE_PAUSE_TOGGLED, STATE_STOPPED,
                                        STATE_PLAYING}));
    EXPECT_TRUE(controller.Shutdown(10000)) << "the engine thread hangs";
}

namespace {

struct FollowCase {
    const char* name;
    bool afterTheEnd;  // the next open comes after the first medium's end was told
    std::vector<int> states;
};

class NextMediumTest : public ControllerTest, public ::testing::WithParamInterface<FollowCase> {};

}  // namespace

// An open of the same format without a stop, after the first medium gave its last byte, goes on
// in the open output. Opened while the first still sounds, the next medium's sound comes right
// after the first's last sample, and the first's end is not told: it was replaced. Opened after
// that end was told, it starts at once, not a lap of the buffer later. At 8 kHz 8-bit mono the
// buffer holds 32 s: the 10 s of the first are written at once and then sound for a while.
TEST_P(NextMediumTest, FollowsTheFirstWithoutAReopen)
{
    const FollowCase& c = GetParam();
    std::vector<uint8_t> first = PcmBytes(media::Signal(8000, 1, 10.0), 8);
    std::vector<uint8_t> second = PcmBytes(media::Signal(8000, 1, 2.0), 8);
    std::reverse(second.begin(), second.end());  // unlike the first's beginning
    ASSERT_TRUE(media::WriteWav(dir.File("a.wav"), 8000, 1, 8, first));
    ASSERT_TRUE(media::WriteWav(dir.File("b.wav"), 8000, 1, 8, second));
    controller.PostOpen(dir.File("a.wav").c_str(), MediaKind::Wave);
    controller.PostPlay();
    if (c.afterTheEnd) {
        ASSERT_TRUE(RunUntil([this] { return Seen(STATE_ENDED) == 1; }));
    } else {
        ASSERT_TRUE(RunUntil([this] { return positions >= 2; })) << "the first second heard";
    }
    controller.PostOpen(dir.File("b.wav").c_str(), MediaKind::Wave);
    controller.PostPlay();
    ASSERT_TRUE(RunUntil([&] { return Seen(STATE_ENDED) == (c.afterTheEnd ? 2 : 1); }));
    Finish();  // the recording holds the second whole once its end is told
    EXPECT_EQ(FirstStates(c.states.size()), c.states);

    media::Wav played;
    ASSERT_TRUE(media::ReadWav(Recording(), &played));
    auto firstAt = std::search(played.data.begin(), played.data.end(), first.begin(), first.end());
    ASSERT_NE(firstAt, played.data.end());
    auto firstEnd = firstAt + static_cast<long>(first.size());
    auto secondAt = std::search(firstEnd, played.data.end(), second.begin(), second.end());
    ASSERT_NE(secondAt, played.data.end()) << "the second is heard whole";
    if (c.afterTheEnd) {
        EXPECT_LT(secondAt - firstEnd, static_cast<long>(SoundOutput::kBufferBytes / 2));
        EXPECT_TRUE(std::all_of(firstEnd, secondAt, [](uint8_t b) { return b == 0x80; })) << "silence between";
    } else {
        EXPECT_EQ(secondAt, firstEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Opens, NextMediumTest,
    ::testing::Values(FollowCase{"WhileItSounds", false, {STATE_PLAYING, STATE_PLAYING, STATE_ENDED}},
                      FollowCase{"AfterItsEnd", true, {STATE_PLAYING, STATE_ENDED, STATE_PLAYING, STATE_ENDED}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });
