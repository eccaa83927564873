// WAV files played end to end through the public header onto the virtual output.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "engine/PcmBytes.h"
#include "engine/PlaybackFixture.h"

namespace {

std::vector<int16_t> Scaled(const std::vector<int16_t>& samples, double left, double right)
{
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        double factor = i % 2 == 0 ? left : right;
        out[i] = static_cast<int16_t>(std::lround(samples[i] * factor));
    }
    return out;
}

}  // namespace

// The host hears of the end once the last sample has been played, not when the decoder gave its
// last byte, a whole sound buffer earlier (at 8 kHz 8-bit mono the buffer holds 32 s, so the
// decoder is done at the first refill); and the positions count the seconds as they are heard.
TEST_F(PlaybackTest, TheEndIsToldWhenTheLastSampleHasPlayedAndPositionsFollowTheSound)
{
    struct Case {
        uint32_t rate;
        int channels;
        int bits;
        int seconds;
    };
    const Case cases[] = {{44100, 2, 16, 3}, {8000, 1, 8, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> data = PcmBytes(media::Signal(c.rate, c.channels, c.seconds), c.bits);
        std::string path = dir.File(std::to_string(c.rate) + ".wav");
        ASSERT_TRUE(media::WriteWav(path, c.rate, c.channels, c.bits, data));
        host.Clear();
        Play(path);
        ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
        EXPECT_EQ(IsPlay(), 0);
        media::Wav played;
        ASSERT_TRUE(media::ReadWav(Recording(), &played));
        EXPECT_NE(std::search(played.data.begin(), played.data.end(), data.begin(), data.end()), played.data.end())
            << "the recording holds the whole file when the end is told";
        std::vector<int> positions;
        for (const Notification& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                positions.push_back(note.format.positionSeconds);
            }
        }
        std::vector<int> expected(static_cast<size_t>(c.seconds));
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(positions, expected);
        EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_ENDED}));
    }
}

TEST_F(PlaybackTest, PlaysTheFileBitForBitAndEndsOnce)
{
    auto samples = media::Signal(44100, 2, 3.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    EXPECT_EQ(IsPlay(), 1);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    EXPECT_EQ(host.Count(MSG_STATE, STATE_STOPPED), 0) << "the later stops are filtered";
    EXPECT_EQ(IsPlay(), 0);
    EXPECT_TRUE(PlayedAsExpected(Played(), samples, 0));
}

TEST_F(PlaybackTest, PositionsCarryTheFormat)
{
    auto samples = media::Signal(22050, 1, 8.5);  // longer than the buffer: several refills
    ASSERT_TRUE(media::WriteWav16(dir.File("m.wav"), 22050, 1, samples));
    Play(dir.File("m.wav"));
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    ASSERT_GE(host.Count(MSG_POSITION), 2);
    EXPECT_EQ(host.Notifications()[1].code, static_cast<unsigned>(MSG_POSITION)) << "right after playing";
    const Notification* last = LastPosition();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->format.totalSeconds, 8);
    EXPECT_GE(last->format.positionSeconds, 5);
    EXPECT_EQ(last->format.bitrateKbps, 0);
    EXPECT_EQ(last->format.sampleRate, 22050);
    EXPECT_EQ(last->format.stereo, 0);
    EXPECT_EQ(last->format.sixteenBit, 1);
}

TEST_F(PlaybackTest, PauseHoldsTheSoundAndResumeLosesNothing)
{
    auto samples = media::Signal(44100, 2, 4.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    host.RunFor(150);
    Pause();
    ASSERT_TRUE(WaitForState(STATE_PAUSE_TOGGLED));
    EXPECT_EQ(IsPlay(), 1) << "paused counts as playing";
    host.RunFor(50);
    size_t before = PlayedBytes();
    host.RunFor(300);
    EXPECT_EQ(PlayedBytes(), before) << "nothing plays while paused";
    Pause();
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PAUSE_TOGGLED), 2);
    EXPECT_TRUE(PlayedAsExpected(Played(), samples, 0));
}

TEST_F(PlaybackTest, SeekToHalfContinuesAtThatSample)
{
    auto samples = media::Signal(44100, 2, 6.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    host.RunFor(100);
    Seek(50);
    PlayToEnd();
    // From the seek on the file plays to its end: half of its bytes, rounded down to a frame.
    size_t half = (samples.size() * 2 / 2 / 4 * 4) / 2;
    std::vector<int16_t> tail(samples.begin() + static_cast<long>(half), samples.end());
    EXPECT_GE(media::Find(Played(), tail), 0);
}

TEST_F(PlaybackTest, StopEndsPlayback)
{
    auto samples = media::Signal(44100, 2, 5.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    StopCast();
    ASSERT_TRUE(WaitForState(STATE_STOPPED));
    EXPECT_EQ(IsPlay(), 0);
    host.RunFor(100);
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 0);
}

TEST_F(PlaybackTest, VolumeAndBalanceScaleWhatPlays)
{
    auto samples = media::Signal(44100, 2, 1.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    SetVolume(50);   // -1250 hundredths of a decibel
    SetBalance(50);  // pan -1250: the right channel loses another 12.5 dB
    EXPECT_EQ(GetVolume(), 50);
    EXPECT_EQ(GetBalance(), 50);
    Play(dir.File("a.wav"));
    PlayToEnd();
    double factor = std::pow(10.0, -1250 / 2000.0);
    EXPECT_TRUE(PlayedAsExpected(Played(), Scaled(samples, factor, factor * factor), 1));
}

// A failed open reaches the host as one STATE_ENDED with no STATE_PLAYING before it (the stop
// that StartCast sends first finds nothing playing and stays unseen), for every kind of medium.
TEST_F(PlaybackTest, AMissingFileEndsOnceAndNeverPlays)
{
    for (const char* name : {"missing.wav", "missing.mp3", "missing.ogg"}) {
        SCOPED_TRACE(name);
        host.Clear();
        Play(dir.File(name));
        EXPECT_TRUE(WaitForState(STATE_ENDED, 5000));
        host.RunFor(300);  // nothing more follows
        EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED}));
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 0);
        EXPECT_EQ(IsPlay(), 0);
    }
}

// A medium that cannot be opened right after a stop is still told: the failed open's STATE_ENDED
// reaches the host, after the stop's STATE_STOPPED when something was playing.
TEST_F(PlaybackTest, AMediumThatDoesNotOpenRightAfterAStopEndsAtTheHost)
{
    ASSERT_TRUE(media::WriteFile(dir.File("bad.wav"), std::vector<uint8_t>(100, 'x')));
    Play(dir.File("bad.wav"));
    EXPECT_TRUE(WaitForState(STATE_ENDED, 5000));
    host.RunFor(300);
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED})) << "nothing was playing";
    EXPECT_EQ(IsPlay(), 0);

    host.Clear();
    auto samples = media::Signal(44100, 2, 30.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("long.wav"), 44100, 2, samples));
    Play(dir.File("long.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    Play(dir.File("bad.wav"));
    EXPECT_TRUE(WaitForState(STATE_ENDED, 5000));
    host.RunFor(300);
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_STOPPED, STATE_ENDED}))
        << "the stop ends the playing medium, then the failed open is told";
    EXPECT_EQ(IsPlay(), 0);
}
