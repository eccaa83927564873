#include "dsp/WaveformSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace vexacast;

namespace {

constexpr uint8_t kUntouched = 0x5A;

// A block filled with a marker, so that bytes Analyse must not write stay recognisable.
WaveformBlock Marked()
{
    WaveformBlock out;
    std::memset(&out, kUntouched, sizeof out);
    return out;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}

uint8_t Data(const WaveformBlock& out, size_t k)
{
    return static_cast<uint8_t>(out.data[k]);
}

}  // namespace

TEST(WaveformSnapshotTest, MonoCopiesTheFirst257SamplesThenZeros)
{
    const std::vector<uint8_t> block = RandomBytes(4096, 1);
    WaveformBlock out = Marked();
    ASSERT_EQ(Analyse(16, 1, block.data(), uint32_t(block.size()), &out), 1);
    EXPECT_EQ(out.channels, 0x5A5A5A5Au);
    for (size_t k = 0; k < 1024; ++k) {
        ASSERT_EQ(Data(out, k), k < 514 ? block[k] : 0) << "data byte " << k;
    }
}

TEST(WaveformSnapshotTest, StereoTakesTheGreaterSignedByteOfEachPair)
{
    std::vector<uint8_t> block = RandomBytes(4096, 2);
    // Left 0x0180 and right 0x00FF: low bytes -128 and -1 give 0xFF, high bytes 1 and 0 give 1.
    const uint8_t firstFrame[4] = {0x80, 0x01, 0xFF, 0x00};
    std::memcpy(block.data(), firstFrame, 4);

    WaveformBlock out = Marked();
    ASSERT_EQ(Analyse(16, 2, block.data(), uint32_t(block.size()), &out), 1);
    EXPECT_EQ(Data(out, 0), 0xFF);
    EXPECT_EQ(Data(out, 1), 0x01);
    for (size_t f = 0; f < 129; ++f) {
        for (size_t half = 0; half < 2; ++half) {
            const int8_t left = static_cast<int8_t>(block[4 * f + half]);
            const int8_t right = static_cast<int8_t>(block[4 * f + 2 + half]);
            ASSERT_EQ(out.data[2 * f + half], left > right ? left : right) << "frame " << f;
        }
    }
    for (size_t k = 258; k < 1024; ++k) {
        ASSERT_EQ(Data(out, k), k < 512 ? 0 : kUntouched) << "data byte " << k;
    }
    EXPECT_EQ(out.channels, 0x5A5A5A5Au);
}

TEST(WaveformSnapshotTest, BitsPerSampleChangeNothing)
{
    const std::vector<uint8_t> block = RandomBytes(2048, 3);
    for (int channels : {1, 2}) {
        WaveformBlock eight = Marked();
        WaveformBlock sixteen = Marked();
        Analyse(8, channels, block.data(), uint32_t(block.size()), &eight);
        Analyse(16, channels, block.data(), uint32_t(block.size()), &sixteen);
        EXPECT_EQ(std::memcmp(&eight, &sixteen, sizeof eight), 0) << channels << " channels";
    }
}

TEST(WaveformSnapshotTest, OtherChannelCountsWriteNothing)
{
    const std::vector<uint8_t> block = RandomBytes(2048, 4);
    const WaveformBlock marked = Marked();
    for (int channels : {0, 3, 6, -1}) {
        WaveformBlock out = Marked();
        EXPECT_EQ(Analyse(16, channels, block.data(), uint32_t(block.size()), &out), 1);
        EXPECT_EQ(std::memcmp(&out, &marked, sizeof out), 0) << channels << " channels";
    }
}

TEST(WaveformSnapshotTest, ShortBlocksAreReadOnlyAsFarAsTheyReach)
{
    // Every block is allocated at its exact size, so a read past its end shows under the
    // address sanitizer. Samples (mono) or frames (stereo) the block lacks come out as zeros.
    const std::vector<uint8_t> source = RandomBytes(520, 5);
    for (uint32_t size = 0; size <= 520; ++size) {
        std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
        std::memcpy(block.get(), source.data(), size);

        WaveformBlock mono = Marked();
        ASSERT_EQ(Analyse(16, 1, block.get(), size, &mono), 1);
        const uint32_t monoBytes = size / 2 * 2;
        for (uint32_t k = 0; k < 1024; ++k) {
            ASSERT_EQ(Data(mono, k), k < monoBytes && k < 514 ? source[k] : 0)
                << "mono, size " << size << ", data byte " << k;
        }

        WaveformBlock stereo = Marked();
        ASSERT_EQ(Analyse(16, 2, block.get(), size, &stereo), 1);
        const uint32_t frames = size / 4 < 129 ? size / 4 : 129;
        for (uint32_t k = 2 * frames; k < 1024; ++k) {
            ASSERT_EQ(Data(stereo, k), k < 512 ? 0 : kUntouched)
                << "stereo, size " << size << ", data byte " << k;
        }
        if (frames > 0) {
            const int8_t low = static_cast<int8_t>(source[4 * frames - 4]);
            const int8_t lowRight = static_cast<int8_t>(source[4 * frames - 2]);
            EXPECT_EQ(stereo.data[2 * frames - 2], low > lowRight ? low : lowRight) << size;
        }
    }
    WaveformBlock out = Marked();
    EXPECT_EQ(Analyse(16, 1, nullptr, 0, &out), 1);
    EXPECT_EQ(Analyse(16, 2, nullptr, 0, &out), 1);
}
