// MP4 audio files played end to end through the public header onto the virtual output, checked
// against ffmpeg's decode of the same files.
#include "engine/PlaybackFixture.h"
#include "support/Comparison.h"

namespace {

constexpr size_t kEdgeFrames = 2048;

// The signal of rate, channels and length as AAC at kbps in an MP4 file at path.
bool EncodeMp4(const media::TempDir& dir, const std::string& path, uint32_t rate, int channels, double seconds,
               int kbps)
{
    std::string wav = dir.File("signal.wav");
    return media::WriteWav16(wav, rate, channels, media::Signal(rate, channels, seconds)) &&
           media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a " + std::to_string(kbps) + "k {out}",
                         wav, path);
}

}  // namespace

TEST_F(PlaybackTest, AnM4aIsHeardAsFfmpegDecodesItAndToldItsFormat)
{
    std::string path = dir.File("stereo.m4a");
    ASSERT_TRUE(EncodeMp4(dir, path, 44100, 2, 3.0, 128));
    Play(path);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    const Notification* position = LastPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->format.totalSeconds, 3);
    // The second of the last sample is told, from the record the decoder keeps once closed.
    EXPECT_EQ(position->format.positionSeconds, 2);
    EXPECT_EQ(position->format.sampleRate, 44100);
    EXPECT_EQ(position->format.stereo, 1);
    EXPECT_EQ(position->format.sixteenBit, 1);
    EXPECT_NEAR(position->format.bitrateKbps, 128, 25);
    media::Agreement agreement = media::Agree(Played(), media::FfmpegSamples(path), 2, kEdgeFrames);
    ASSERT_TRUE(agreement.found);
    EXPECT_LE(agreement.rms, 2.0);
}

TEST_F(PlaybackTest, AnM4bSeeksToHalfItsLength)
{
    std::string path = dir.File("mono48.m4b");
    ASSERT_TRUE(EncodeMp4(dir, path, 48000, 1, 6.0, 64));
    std::vector<int16_t> reference = media::FfmpegSamples(path);
    ASSERT_GT(reference.size(), 144000u);
    Play(path);
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    host.RunFor(100);
    Seek(50);
    PlayToEnd();
    const Notification* position = LastPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->format.totalSeconds, 6);
    EXPECT_GE(position->format.positionSeconds, 3);
    EXPECT_EQ(position->format.sampleRate, 48000);
    EXPECT_EQ(position->format.stereo, 0);
    // From 3 s on, the rest of the file is heard unbroken (ffmpeg's noise substitution, and the
    // decoder's after a seek, draw their noise apart).
    std::vector<int16_t> tail(reference.begin() + 144000, reference.end());
    media::Agreement agreement = media::Agree(Played(), tail, 1, kEdgeFrames, 2 * 48000);
    ASSERT_TRUE(agreement.found);
    EXPECT_LE(agreement.rms, 4.0);
}
