// Ogg Vorbis files played end to end through the public header onto the virtual output, checked
// against oggdec's decode of the same files.
#include "decoders/OggMedia.h"
#include "engine/PlaybackFixture.h"

TEST_F(PlaybackTest, HalfASecondIsHeardWhole)
{
    // Shorter than the first refill of the sound buffer: the read that meets the end delivers it all.
    std::string path = dir.File("half.ogg");
    ASSERT_TRUE(media::EncodeOgg(path, 44100, 2, 0.5));
    std::vector<int16_t> expected = media::OggdecSamples(path);
    ASSERT_EQ(expected.size(), 22050u * 2);
    Play(path);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 1);
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    media::Wav played;
    ASSERT_TRUE(media::ReadWav(Recording(), &played));
    EXPECT_EQ(played.sampleRate, 44100u);
    EXPECT_EQ(played.channels, 2u);
    EXPECT_TRUE(PlayedAsExpected(media::Samples16(played), expected, 0));
}

TEST_F(PlaybackTest, OggReportsItsFormatAndSeeks)
{
    std::string path = dir.File("mono48.ogg");
    ASSERT_TRUE(media::EncodeOgg(path, 48000, 1, 6.5));
    std::vector<int16_t> expected = media::OggdecSamples(path);
    ASSERT_EQ(expected.size(), 312000u);
    Play(path);
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    host.RunFor(100);
    Seek(50);
    PlayToEnd();
    const Notification* position = LastPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->format.totalSeconds, 6);
    EXPECT_GE(position->format.positionSeconds, 3);
    EXPECT_GT(position->format.bitrateKbps, 0);
    EXPECT_EQ(position->format.sampleRate, 48000);
    EXPECT_EQ(position->format.stereo, 0);
    EXPECT_EQ(position->format.sixteenBit, 1);
    // From sample 156,000 on, the rest of the file is heard unbroken.
    std::vector<int16_t> tail(expected.begin() + 156000, expected.end());
    EXPECT_GE(media::Find(Played(), tail), 0);
}
