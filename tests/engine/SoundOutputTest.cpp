// The output's buffer arithmetic against a play cursor stepped by hand (the stepped test backend).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "decoders/MpegDecoder.h"
#include "decoders/MpegTestMedia.h"
#include "decoders/WaveDecoder.h"
#include "dsp/Equalizer.h"
#include "engine/SoundOutput.h"
#include "platform/SoundBuffer.h"
#include "platform/posix/testing/SteppedOutput.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

constexpr uint32_t kSize = SoundOutput::kBufferBytes;

// The output fed by the WAV reader from a file of the size each case needs.
class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::posix::testing::UseSteppedOutput(true);
        platform::posix::testing::SetSteppedPlayCursor(0);
    }

    void TearDown() override
    {
        output.Close();
        decoder.reset();
        platform::posix::testing::SetSteppedWriteLead(0);
        platform::posix::testing::UseSteppedOutput(false);
    }

    void OpenWith(uint32_t dataBytes)
    {
        std::vector<uint8_t> data(dataBytes);
        for (uint32_t i = 0; i < dataBytes; ++i) {
            data[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        pattern = data;
        ASSERT_TRUE(media::WriteWav(dir.File("p.wav"), 44100, 2, 16, data));
        decoder = std::make_unique<WaveDecoder>();
        ASSERT_EQ(decoder->Open(dir.File("p.wav").c_str(), nullptr), 1);
        output.Open(nullptr, *decoder->Format(), &equalizer, OutputOptions{});
        ASSERT_TRUE(output.IsOpen());
        output.SetDecoder(decoder.get());
    }

    media::TempDir dir;
    std::vector<uint8_t> pattern;
    std::unique_ptr<WaveDecoder> decoder;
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
    EXPECT_TRUE(output.HasDecoder());
}

// A device whose cursor has not moved since the buffer was filled (its mixer held on a busy
// machine) leaves the write position at the cursor with everything ahead still to play: that is
// a full buffer. Read as an empty one, the next pump or drain overwrote a lap of unplayed sound.
TEST_F(SoundOutputTest, AFullBufferWithAnUnmovedCursorKeepsAllItHasToPlay)
{
    OpenWith(kSize + 1000);
    output.Pump(nullptr);
    output.Pump(nullptr);  // filled to the unmoved cursor at 0
    ASSERT_EQ(output.WritePos(), 0);
    ASSERT_EQ(output.QueuedBytes(), kSize);
    output.Pump(nullptr);
    EXPECT_EQ(output.SoundWritten(), uint64_t{kSize}) << "nothing more was taken";
    platform::posix::testing::SetSteppedPlayCursor(1000);
    output.Pump(nullptr);  // the last 1000 bytes, where the cursor has played
    platform::posix::testing::SetSteppedPlayCursor(1004);
    output.Pump(nullptr);  // the decoder has nothing more
    ASSERT_FALSE(output.HasDecoder());
    EXPECT_FALSE(output.Drained());  // silence over the four bytes played
    EXPECT_FALSE(output.Drained());  // again, the cursor unmoved
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    ASSERT_TRUE(output.Buffer()->Lock(0, kSize, &part1, &bytes1, &part2, &bytes2));
    const auto* sound = static_cast<const uint8_t*>(part1);
    EXPECT_TRUE(std::equal(sound, sound + 1000, pattern.begin() + kSize)) << "the last 1000 bytes";
    EXPECT_TRUE(std::equal(sound + 1004, sound + kSize, pattern.begin() + 1004)) << "the lap still to play";
    output.Buffer()->Unlock(part1, bytes1, part2, bytes2);
    EXPECT_EQ(output.QueuedBytes(), kSize - 4);
}

// Play before the first pump starts nothing yet: the first pump fills the whole buffer from the
// stopped cursor and only then starts it, so that however long that pump's read takes, and however
// far the device takes sound ahead of its cursor once running, the medium is heard from its first
// byte.
TEST_F(SoundOutputTest, PlayBeforeTheFirstPumpStartsTheBufferOnceItsSoundIsIn)
{
    for (uint32_t lead : {0u, 17640u}) {  // none, 100 ms taken ahead once running
        platform::posix::testing::SetSteppedPlayCursor(0);
        platform::posix::testing::SetSteppedWriteLead(lead);
        OpenWith(600000);
        output.SetPaused(false);
        EXPECT_FALSE(output.IsPlaying()) << lead;
        output.Pump(nullptr);
        EXPECT_TRUE(output.IsPlaying()) << lead;
        EXPECT_EQ(output.WritePos(), 0) << "the whole buffer, from its start";
        EXPECT_EQ(decoder->Position(), static_cast<int32_t>(kSize / 176400));
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        ASSERT_TRUE(output.Buffer()->Lock(0, kSize, &part1, &bytes1, &part2, &bytes2));
        EXPECT_TRUE(std::equal(static_cast<const uint8_t*>(part1), static_cast<const uint8_t*>(part1) + kSize, pattern.begin()))
            << lead;
        output.Buffer()->Unlock(part1, bytes1, part2, bytes2);
        output.Close();
        decoder.reset();
    }
}

TEST_F(SoundOutputTest, ARegionAcrossTheEndIsReadInTwoPartsAndWraps)
{
    OpenWith(600000);
    platform::posix::testing::SetSteppedPlayCursor(200000);
    output.SeekReset();
    EXPECT_EQ(output.WritePos(), 200000) << "seek reset restarts at the cursor";
    EXPECT_FALSE(output.IsPlaying());
    output.Pump(nullptr);  // primes 16384 from the cursor on
    EXPECT_EQ(output.WritePos(), 216384);
    platform::posix::testing::SetSteppedPlayCursor(50000);
    output.Pump(nullptr);  // 45760 bytes to the end, then 50000 from 0
    EXPECT_EQ(output.WritePos(), 50000);
    EXPECT_TRUE(output.HasDecoder());
}

TEST_F(SoundOutputTest, ADecoderEndingInTheFirstPartLeavesTheSecondUnreadAndDetaches)
{
    OpenWith(16384 + 20000);  // 20000 bytes remain after the prime
    platform::posix::testing::SetSteppedPlayCursor(200000);
    output.SeekReset();
    output.Pump(nullptr);
    platform::posix::testing::SetSteppedPlayCursor(50000);
    output.Pump(nullptr);
    EXPECT_EQ(output.WritePos(), 216384 + 20000) << "stops at the end of the real data";
    EXPECT_FALSE(output.HasDecoder()) << "closed and detached in the same pump";
}

TEST_F(SoundOutputTest, DrainedWaitsForTheCursorToWrapAndPassTheEnd)
{
    OpenWith(16384);
    output.Pump(nullptr);  // the whole medium: 16384 bytes at 0
    EXPECT_TRUE(output.HasDecoder());
    output.Pump(nullptr);  // the decoder has nothing more
    ASSERT_FALSE(output.HasDecoder());
    // drainStart is 16384 and the last real byte is ahead of the cursor in the same lap, so the
    // cursor must wrap and pass 16384 once more.
    platform::posix::testing::SetSteppedPlayCursor(1000);
    EXPECT_FALSE(output.Drained());
    platform::posix::testing::SetSteppedPlayCursor(20000);  // passed the end, but has not wrapped yet
    EXPECT_FALSE(output.Drained());
    platform::posix::testing::SetSteppedPlayCursor(200000);
    EXPECT_FALSE(output.Drained());
    platform::posix::testing::SetSteppedPlayCursor(5000);  // wrapped: did not advance
    EXPECT_FALSE(output.Drained()) << "wrapped but below the end";
    platform::posix::testing::SetSteppedPlayCursor(17000);
    EXPECT_TRUE(output.Drained());
    platform::posix::testing::SetSteppedPlayCursor(3000);
    EXPECT_FALSE(output.Drained()) << "stays wrapped; answers by the cursor alone";
}

// What the engine reads to tell the end and the position heard: the sound written ahead of the
// cursor, counted down as the cursor moves; the silence a drain lays behind it does not count.
TEST_F(SoundOutputTest, QueuedBytesCountTheSoundAheadOfTheCursorNotTheDrainSilence)
{
    OpenWith(16384 + 20000);
    EXPECT_EQ(output.QueuedBytes(), 0u) << "nothing written";
    output.Pump(nullptr);  // primes 16384 at 0 and starts playing
    EXPECT_EQ(output.QueuedBytes(), 16384u);
    platform::posix::testing::SetSteppedPlayCursor(1000);
    EXPECT_EQ(output.QueuedBytes(), 15384u);
    output.Pump(nullptr);  // the last 20000 bytes
    ASSERT_FALSE(output.HasDecoder());
    EXPECT_EQ(output.QueuedBytes(), 35384u);
    EXPECT_FALSE(output.Drained());  // silence over the rest of the buffer
    EXPECT_EQ(output.QueuedBytes(), 35384u) << "the silence does not count";
    platform::posix::testing::SetSteppedPlayCursor(36383);
    EXPECT_EQ(output.QueuedBytes(), 1u);
    platform::posix::testing::SetSteppedPlayCursor(36384);
    EXPECT_EQ(output.QueuedBytes(), 0u) << "the last byte heard";
    platform::posix::testing::SetSteppedPlayCursor(200000);
    EXPECT_EQ(output.QueuedBytes(), 0u);
    EXPECT_EQ(output.SoundWritten(), 36384u);
    output.SeekReset();
    EXPECT_EQ(output.QueuedBytes(), 0u);
}

// The sound of a medium attached while the output drains follows the last sound directly, or,
// once that has been heard, starts just ahead of the cursor: never after the drain's silence, a
// lap of the buffer later.
TEST_F(SoundOutputTest, APumpAfterADrainWritesRightAfterTheLastSoundOrAheadOfTheCursor)
{
    ASSERT_TRUE(media::WriteWav(dir.File("next.wav"), 44100, 2, 16, std::vector<uint8_t>(10000, 0x11)));
    const uint32_t ahead = 3528;  // 20 ms of 44.1 kHz 16-bit stereo
    struct Case {
        uint32_t cursor;  // when the next medium's first pump comes
        int32_t writePos;
    };
    const Case cases[] = {
        {5000, 16384 + 10000},           // 11384 bytes of the first still to hear
        {20000, 20000 + ahead + 10000},  // all of it heard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        output.Close();
        platform::posix::testing::SetSteppedPlayCursor(0);
        OpenWith(16384);
        output.Pump(nullptr);  // the whole medium: 16384 bytes at 0
        output.Pump(nullptr);  // the decoder has nothing more
        ASSERT_FALSE(output.HasDecoder());
        platform::posix::testing::SetSteppedPlayCursor(1000);
        output.Drained();
        platform::posix::testing::SetSteppedPlayCursor(c.cursor);
        output.Drained();
        auto next = std::make_unique<WaveDecoder>();
        EXPECT_EQ(next->Open(dir.File("next.wav").c_str(), nullptr), 1);
        output.SetDecoder(next.get());
        output.Pump(nullptr);
        EXPECT_EQ(output.WritePos(), c.writePos);
        EXPECT_FALSE(output.HasDecoder()) << "its 10000 bytes were all it had";
        next.reset();
        decoder.reset();
    }
}

TEST_F(SoundOutputTest, DrainedHoldsWhenNothingWasWrittenOrClosed)
{
    OpenWith(1000);
    EXPECT_TRUE(output.Drained());
    output.Close();
    EXPECT_TRUE(output.Drained());
    output.SetPaused(false);  // harmless on a closed output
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

namespace {

// A stream's decoder that runs dry: real MPEG audio, handed over only as far as the test allows,
// through the output onto the stepped cursor.
class DryStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::posix::testing::UseSteppedOutput(true);
        platform::posix::testing::SetSteppedPlayCursor(0);
        ASSERT_TRUE(mpegtest::MakeWav(dir.File("t.wav"), 44100, 2, 8.0));
        ASSERT_TRUE(mpegtest::EncodeCbr(dir.File("t.wav"), dir.File("t.mp3"), 128));
        bytes = media::ReadFile(dir.File("t.mp3"));
        ASSERT_FALSE(bytes.empty());
        allowed = bytes.size();
        auto take = [this](void* destination, uint32_t count, uint32_t* delivered) {
            size_t n = std::min<size_t>(count, allowed - offset);
            std::memcpy(destination, bytes.data() + offset, n);
            offset += n;
            *delivered = static_cast<uint32_t>(n);
            return offset < bytes.size() ? 1 : 0;
        };
        MpegSource source;
        source.read = take;
        source.readReady = take;
        source.rebuffer = [this] { ++rebuffers; };
        source.local = false;
        decoder = std::make_unique<MpegDecoder>();
        ASSERT_EQ(decoder->OpenSource(source), 1);
        output.Open(nullptr, *decoder->Format(), &equalizer, OutputOptions{});
        ASSERT_TRUE(output.IsOpen());
        output.SetDecoder(decoder.get());
    }

    void TearDown() override
    {
        output.Close();
        decoder.reset();
        platform::posix::testing::UseSteppedOutput(false);
    }

    // Whether the buffer holds only zero bytes from `from` for `count` bytes, across its end.
    bool SilentFrom(uint32_t from, uint32_t count)
    {
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (!output.Buffer()->Lock(from % kSize, count, &part1, &bytes1, &part2, &bytes2)) {
            return false;
        }
        auto zero = [](const void* p, uint32_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
        };
        bool silent = zero(part1, bytes1) && (part2 == nullptr || zero(part2, bytes2));
        output.Buffer()->Unlock(part1, bytes1, part2, bytes2);
        return silent;
    }

    media::TempDir dir;
    std::vector<uint8_t> bytes;
    size_t allowed = 0;
    size_t offset = 0;
    int rebuffers = 0;
    std::unique_ptr<MpegDecoder> decoder;
    Equalizer equalizer;
    SoundOutput output;
};

}  // namespace

// Where the decoder has nothing ready, the cursor finds silence, never the sound of a lap ago; a
// cursor about to meet the last byte gets a lead of silence and the stream is asked to rebuffer;
// a cursor that ran past it (a held engine) has the sound go on just ahead of it.
TEST_F(DryStreamTest, TheCursorMeetsSilenceNeverAnEarlierLap)
{
    output.SetPaused(false);
    output.Pump(nullptr);  // the whole buffer but the 20 ms ahead of the cursor
    ASSERT_EQ(output.WritePos(), 0);
    ASSERT_FALSE(SilentFrom(20000, 80000));

    allowed = offset;  // the stream brings nothing more for now
    // The decoder still holds some seconds of input: play on until it has decoded them.
    uint32_t played = 0;
    for (int i = 0; i < 20 && output.WritePos() == static_cast<int32_t>(played); ++i) {
        played = (played + 100000) % kSize;
        platform::posix::testing::SetSteppedPlayCursor(played);
        output.Pump(nullptr);
    }
    auto dryAt = static_cast<uint32_t>(output.WritePos());
    ASSERT_NE(dryAt, played) << "the decoder ran dry";
    uint32_t gap = (played + kSize - dryAt) % kSize;
    EXPECT_TRUE(SilentFrom(dryAt, gap)) << "the last lap's sound is gone";
    EXPECT_EQ(rebuffers, 0) << "more than a second is still queued";

    uint32_t cursor = (dryAt + kSize - 4) % kSize;  // four bytes before the sound runs out
    platform::posix::testing::SetSteppedPlayCursor(cursor);
    output.Pump(nullptr);
    uint32_t lead = SoundOutput::kUnderrunLeadMs * 176400 / 1000;
    EXPECT_EQ(static_cast<uint32_t>(output.WritePos()), (cursor + lead) % kSize);
    EXPECT_TRUE(SilentFrom(dryAt, kSize - 4)) << "silence to the cursor, lead and beyond";
    EXPECT_EQ(rebuffers, 1);

    allowed = bytes.size();  // the stream is back, but the engine was held past the lead
    uint32_t ranTo = (cursor + lead + 40000) % kSize;
    platform::posix::testing::SetSteppedPlayCursor(ranTo);
    output.Pump(nullptr);
    EXPECT_EQ(static_cast<uint32_t>(output.WritePos()), ranTo) << "filled from just ahead of it";
    EXPECT_TRUE(SilentFrom(ranTo, 3528)) << "the 20 ms the cursor plays now";
    EXPECT_FALSE(SilentFrom(ranTo + 3528, 40000)) << "then the stream where it left off";
    EXPECT_EQ(rebuffers, 1);
}
