// MPEG audio files played end to end through the public header onto the virtual output, and
// compared with a bare libmad decode of the same file.
#include <string>
#include <vector>

#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"

namespace {

class MpegPlaybackTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        mpegtest::PlayEveryFrame();
        PlaybackTest::SetUp();
    }

    // A lame file of the shared signal, and its reference decode.
    std::string Mp3(const char* name, double seconds, std::vector<int16_t>* reference, uint32_t rate = 44100)
    {
        std::string wav = dir.File(std::string(name) + ".wav");
        std::string mp3 = dir.File(name);
        EXPECT_TRUE(mpegtest::MakeWav(wav, rate, 2, seconds));
        EXPECT_TRUE(mpegtest::EncodeCbr(wav, mp3, 128));
        *reference = mpegtest::DecodeReference(media::ReadFile(mp3)).samples;
        return mp3;
    }
};

TEST_F(MpegPlaybackTest, HalfASecondIsHeardWhole)
{
    std::vector<int16_t> reference;
    std::string path = Mp3("half.mp3", 0.5, &reference);
    Play(path);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    std::vector<int16_t> played = Played();
    long at = mpegtest::LocateWhole(played, reference, mpegtest::kDitherTolerance);
    ASSERT_GE(at, 0) << "every sample of the file, in order";
    // Nothing but silence follows the last frame.
    auto end = static_cast<size_t>(at) + reference.size();
    ASSERT_GT(played.size(), end + 4410);
    EXPECT_EQ(media::FirstNonZero(std::vector<int16_t>(played.begin() + static_cast<long>(end), played.end())),
              played.size() - end);
}

TEST_F(MpegPlaybackTest, ThreeSecondsAreHeardWholeAndEndOnceWithTheirFormat)
{
    std::vector<int16_t> reference;
    std::string path = Mp3("three.mp3", 3.0, &reference);
    Play(path);
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    EXPECT_EQ(IsPlay(), 1);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    EXPECT_EQ(IsPlay(), 0);
    EXPECT_GE(mpegtest::LocateWhole(Played(), reference, mpegtest::kDitherTolerance), 0);

    ASSERT_GE(host.Count(MSG_POSITION), 2);
    int32_t previous = -1;
    for (const auto& note : host.Notifications()) {
        if (note.code != MSG_POSITION) {
            continue;
        }
        // Read when handled, from the record the engine keeps writing: never backwards.
        EXPECT_GE(note.format.positionSeconds, previous);
        previous = note.format.positionSeconds;
        EXPECT_EQ(note.format.totalSeconds, 3);
        EXPECT_EQ(note.format.bitrateKbps, 128);
        EXPECT_EQ(note.format.sampleRate, 44100);
        EXPECT_EQ(note.format.stereo, 1);
        EXPECT_EQ(note.format.sixteenBit, 1);
    }
    EXPECT_EQ(LastPosition()->format.positionSeconds, 3);
}

TEST_F(MpegPlaybackTest, SeekToHalfGoesOnFromThere)
{
    std::vector<int16_t> reference;
    std::string path = Mp3("six.mp3", 6.0, &reference);
    std::vector<uint8_t> bytes = media::ReadFile(path);
    size_t landing = mpegtest::ThirdDecodedFrameFrom(bytes, bytes.size() / 2);
    Play(path);
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    Seek(50);
    PlayToEnd();
    std::vector<int16_t> tail(reference.begin() + static_cast<long>(landing * 1152 * 2), reference.end());
    EXPECT_GE(mpegtest::FindWithin(Played(), tail, mpegtest::kDitherTolerance), 0)
        << "from the landing frame to the end";
    EXPECT_GE(LastPosition()->format.positionSeconds, 5);
}

TEST_F(MpegPlaybackTest, ATruncatedFileEndsCleanlyAfterItsLastWholeFrame)
{
    std::vector<int16_t> reference;
    std::string path = Mp3("cut.mp3", 1.0, &reference);
    std::vector<uint8_t> bytes = media::ReadFile(path);
    bytes.resize(bytes.size() - 200);
    ASSERT_TRUE(media::WriteFile(path, bytes));
    reference = mpegtest::DecodeReference(bytes).samples;
    Play(path);
    PlayToEnd();
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    EXPECT_GE(mpegtest::LocateWhole(Played(), reference, mpegtest::kDitherTolerance), 0);
}

TEST_F(MpegPlaybackTest, NotMpegNeverPlays)
{
    std::string text(20000, 'x');
    ASSERT_TRUE(media::WriteFile(dir.File("text.mp3"), std::vector<uint8_t>(text.begin(), text.end())));
    Play(dir.File("text.mp3"));
    EXPECT_TRUE(WaitForState(STATE_ENDED, 5000));
    host.RunFor(300);
    // The stop before the open finds nothing playing and stays unseen; the failed open's
    // STATE_ENDED reaches the host, with no STATE_PLAYING before it.
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED}));
    EXPECT_EQ(IsPlay(), 0);
}

}  // namespace
