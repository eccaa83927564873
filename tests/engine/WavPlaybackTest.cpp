// WAV files played end to end through the public header onto the virtual output.
#include <algorithm>
#include <cmath>
#include <cstring>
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

// Signed 16-bit samples as 8-bit WAV stores them: unsigned, 0x80 the midpoint.
std::vector<uint8_t> Unsigned8(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<uint8_t>(128 + samples[i] / 256);
    }
    return out;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// The recording's bytes before the medium's sound and after it.
struct AroundTheSound {
    bool found = false;
    std::vector<uint8_t> lead;
    std::vector<uint8_t> drain;
};

AroundTheSound Around(const std::vector<uint8_t>& recorded, const std::vector<uint8_t>& sound)
{
    AroundTheSound around;
    auto at = std::search(recorded.begin(), recorded.end(), sound.begin(), sound.end());
    if (at != recorded.end()) {
        around.found = true;
        around.lead.assign(recorded.begin(), at);
        around.drain.assign(at + static_cast<long>(sound.size()), recorded.end());
    }
    return around;
}

::testing::AssertionResult AllSilence(const std::vector<uint8_t>& bytes, uint8_t silence)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != silence) {
            return ::testing::AssertionFailure() << "byte " << i << " of " << bytes.size() << " is "
                                                 << int{bytes[i]} << ", silence is " << int{silence};
        }
    }
    return ::testing::AssertionSuccess();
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
    const Case cases[] = {{44100, 2, 16, 3}, {8000, 1, 8, 8}};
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

// The module keeps the host's choices across a restart, and each engine's output opens at them.
TEST_F(PlaybackTest, VolumeAndBalanceOutliveARestart)
{
    auto samples = media::Signal(44100, 2, 1.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    SetVolume(25);    // -1875
    SetBalance(-25);  // pan 625: the left channel loses 6.25 dB
    ExitVexaCast();
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    EXPECT_EQ(GetVolume(), 25);
    EXPECT_EQ(GetBalance(), -25);
    Play(dir.File("a.wav"));
    PlayToEnd();
    double volume = std::pow(10.0, -1875 / 2000.0);
    EXPECT_TRUE(PlayedAsExpected(Played(), Scaled(samples, volume * std::pow(10.0, -625 / 2000.0), volume), 1));
}

// Waveforms reach the host only when its start asked for them.
TEST_F(PlaybackTest, WaveformsOnlyWhenAskedFor)
{
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 0.5)));
    for (int waveform : {0, 1}) {
        ExitVexaCast();
        host.Clear();
        ASSERT_EQ(InitVexaCast(host.window(), 0, waveform, "", ""), 1);
        Play(dir.File("a.wav"));
        ASSERT_TRUE(WaitForState(STATE_ENDED)) << waveform;
        EXPECT_EQ(host.Count(MSG_WAVEFORM) > 0, waveform == 1) << waveform;
    }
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

// A WAV file that the reader would play as noise or at the wrong speed is refused: the host hears
// of it as a failed open, with no STATE_PLAYING before it.
TEST_F(PlaybackTest, AWavFileTheReaderCannotPlayCorrectlyEndsWithoutPlaying)
{
    for (const char* options : {"-b 24 -c 2 -t wavpcm", "-b 16 -c 6 -t wavpcm", "-e floating-point -b 32 -c 1"}) {
        SCOPED_TRACE(options);
        std::string file = dir.File("refused.wav");
        ASSERT_TRUE(media::Run(std::string("sox -D -n -r 8000 ") + options + " '" + file + "' synth 20 sine 440"));
        host.Clear();
        Play(file);
        ASSERT_TRUE(host.RunUntil(
            [&] { return host.Has(MSG_STATE, STATE_ENDED) || host.Has(MSG_STATE, STATE_PLAYING); }, 20000));
        EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED}));
        EXPECT_EQ(host.Count(MSG_POSITION), 0);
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

// 8-bit WAV is unsigned: its silence is 0x80, and a lead-in or drain of 0x00 would be a
// full-scale step, a click at both ends of the sound. 16-bit silence is 0.
TEST_F(PlaybackTest, TheSilenceAroundTheSoundIsTheMediumsOwn)
{
    const struct {
        int bits;
        uint8_t silence;
    } cases[] = {{8, 0x80}, {16, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit");
        auto samples = media::Signal(8000, 1, 1.0);
        std::vector<uint8_t> sound = c.bits == 8 ? Unsigned8(samples) : Bytes16(samples);
        std::string file = dir.File(std::to_string(c.bits) + ".wav");
        std::string recording = dir.File(std::to_string(c.bits) + "-played.wav");
        ASSERT_TRUE(media::WriteWav(file, 8000, 1, c.bits, sound));
        ExitVexaCast();  // a module of its own for each recording
        media::UseVirtualOutput(recording, kSpeed);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        SetVolume(100);  // the bytes play as stored, whatever an earlier test left set
        SetBalance(0);
        Play(file);
        // A quarter of a second of what plays after the sound is enough to hear a step.
        size_t drain = sound.size() / 4;
        media::Wav played;
        bool drained = host.RunUntil(
            [&] {
                return media::ReadWav(recording, &played) && Around(played.data, sound).drain.size() >= drain;
            },
            30000);
        ExitVexaCast();
        ASSERT_TRUE(drained) << "the sound and a drain after it were recorded";
        ASSERT_TRUE(media::ReadWav(recording, &played));
        EXPECT_EQ(played.bitsPerSample, c.bits) << "recorded as it plays";
        AroundTheSound around = Around(played.data, sound);
        ASSERT_TRUE(around.found);
        EXPECT_TRUE(around.lead.empty()) << "the buffer starts with the sound";
        EXPECT_TRUE(AllSilence(around.drain, c.silence)) << "the drain";
    }
}
