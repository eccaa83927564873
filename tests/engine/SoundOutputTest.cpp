// The output's buffer arithmetic against a play cursor stepped by hand (the "stepped" backend).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoders/WaveDecoder.h"
#include "dsp/Equalizer.h"
#include "engine/SoundOutput.h"
#include "platform/SoundBuffer.h"
#include "support/Media.h"

namespace {

constexpr uint32_t kSize = SoundOutput::kBufferBytes;

// The output fed by the WAV reader from a file of the size each case needs.
class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VEXACAST_OUTPUT", "stepped", 1);
        platform::SetSteppedPlayCursor(0);
    }

    void TearDown() override
    {
        output.Close();
        if (decoder != nullptr) {
            decoder->Close();
            decoder->Release();
        }
        unsetenv("VEXACAST_OUTPUT");
    }

    void OpenWith(uint32_t dataBytes)
    {
        std::vector<uint8_t> data(dataBytes);
        for (uint32_t i = 0; i < dataBytes; ++i) {
            data[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        pattern = data;
        ASSERT_TRUE(media::WriteWav(dir.File("p.wav"), 44100, 2, 16, data));
        decoder = new WaveDecoder;
        decoder->Init();
        ASSERT_EQ(decoder->Open(dir.File("p.wav").c_str(), nullptr), 1);
        output.Open(nullptr, *decoder->Format(), &equalizer);
        ASSERT_TRUE(output.IsOpen());
        output.SetActiveKind(3);
        output.SetWave(decoder);
    }

    media::TempDir dir;
    std::vector<uint8_t> pattern;
    WaveDecoder* decoder = nullptr;
    Equalizer equalizer;  // disabled: leaves the sound untouched
    SoundOutput output;
};

}  // namespace

TEST(SoundOutputFreeSpace, Table)
{
    struct Case {
        int32_t writePos;
        uint32_t cursor;
        uint32_t free;
    };
    const Case cases[] = {
        {-1, 12345, kSize},            // nothing written since open: the whole buffer
        {1000, 1000, kSize},           // equal positions: wholly free
        {1000, 5000, 4000},            // cursor ahead in the same lap
        {5000, 1000, kSize - 4000},    // cursor behind: free across the end
        {0, kSize - 1, kSize - 1},
        {kSize - 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundOutput::FreeSpaceFor(c.writePos, c.cursor), c.free) << c.writePos << " " << c.cursor;
    }
}

TEST_F(SoundOutputTest, APumpIntoTheStoppedBufferPrimesAtMost16KiBThenPlays)
{
    OpenWith(600000);
    EXPECT_FALSE(output.IsPlaying());
    output.Pump(nullptr);
    EXPECT_EQ(output.WritePos(), 16384);
    EXPECT_TRUE(output.IsPlaying());
    // Playing now: the next pump fills all free space, up to the unmoved cursor.
    output.Pump(nullptr);
    EXPECT_EQ(output.WritePos(), 0) << "filled to the cursor at 0, wrapped";
    EXPECT_TRUE(output.HasDecoder(3));
}

TEST_F(SoundOutputTest, PlayBeforeTheFirstPumpFillsTheWholeBuffer)
{
    OpenWith(600000);
    output.SetPaused(0);
    platform::SetSteppedPlayCursor(400);  // the running buffer moved on before the first pump
    output.Pump(nullptr);
    EXPECT_EQ(output.WritePos(), 400) << "all but the 20 ms ahead of the cursor, up to the cursor";
    EXPECT_EQ(decoder->Position(), static_cast<int32_t>(kSize / 176400));
}

TEST_F(SoundOutputTest, ARegionAcrossTheEndIsReadInTwoPartsAndWraps)
{
    OpenWith(600000);
    platform::SetSteppedPlayCursor(200000);
    output.SeekReset();
    EXPECT_EQ(output.WritePos(), 200000) << "seek reset restarts at the cursor";
    EXPECT_FALSE(output.IsPlaying());
    output.Pump(nullptr);  // primes 16384 from the cursor on
    EXPECT_EQ(output.WritePos(), 216384);
    platform::SetSteppedPlayCursor(50000);
    output.Pump(nullptr);  // 45760 bytes to the end, then 50000 from 0
    EXPECT_EQ(output.WritePos(), 50000);
    EXPECT_TRUE(output.HasDecoder(3));
}

TEST_F(SoundOutputTest, ADecoderEndingInTheFirstPartLeavesTheSecondUnreadAndDetaches)
{
    OpenWith(16384 + 20000);  // 20000 bytes remain after the prime
    platform::SetSteppedPlayCursor(200000);
    output.SeekReset();
    output.Pump(nullptr);
    platform::SetSteppedPlayCursor(50000);
    output.Pump(nullptr);
    EXPECT_EQ(output.WritePos(), 216384 + 20000) << "stops at the end of the real data";
    EXPECT_FALSE(output.HasDecoder(3)) << "closed and detached in the same pump";
}

TEST_F(SoundOutputTest, DrainedWaitsForTheCursorToWrapAndPassTheEnd)
{
    OpenWith(16384);
    output.Pump(nullptr);  // the whole medium: 16384 bytes at 0
    EXPECT_TRUE(output.HasDecoder(3));
    output.Pump(nullptr);  // the decoder has nothing more
    ASSERT_FALSE(output.HasDecoder(3));
    // drainStart is 16384 and the last real byte is ahead of the cursor in the same lap, so the
    // cursor must wrap and pass 16384 once more.
    platform::SetSteppedPlayCursor(1000);
    EXPECT_EQ(output.Drained(), 0);
    platform::SetSteppedPlayCursor(20000);  // passed the end, but has not wrapped yet
    EXPECT_EQ(output.Drained(), 0);
    platform::SetSteppedPlayCursor(200000);
    EXPECT_EQ(output.Drained(), 0);
    platform::SetSteppedPlayCursor(5000);  // wrapped: did not advance
    EXPECT_EQ(output.Drained(), 0) << "wrapped but below the end";
    platform::SetSteppedPlayCursor(17000);
    EXPECT_EQ(output.Drained(), 1);
    platform::SetSteppedPlayCursor(3000);
    EXPECT_EQ(output.Drained(), 0) << "stays wrapped; answers by the cursor alone";
}

TEST_F(SoundOutputTest, DrainedIsOneWhenNothingWasWrittenOrClosed)
{
    OpenWith(1000);
    EXPECT_EQ(output.Drained(), 1);
    output.Close();
    EXPECT_EQ(output.Drained(), 1);
    output.SetPaused(0);  // harmless on a closed output
    output.SeekReset();
    EXPECT_FALSE(output.IsOpen());
}

TEST_F(SoundOutputTest, WaveformIsClearedOnOpenWithTheChannelCount)
{
    OpenWith(1000);
    EXPECT_EQ(output.Waveform().channels, 2u);
    output.Close();
    EXPECT_EQ(output.Waveform().channels, 0u);
}
