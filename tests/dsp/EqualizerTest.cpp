#include "dsp/Equalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace vexacast;

namespace {

constexpr int32_t kRate = 44100;
constexpr int kDelay = 256;  // frames

struct Frame {
    int16_t left;
    int16_t right;
};

std::vector<uint8_t> ToBytes(const std::vector<Frame>& frames)
{
    std::vector<uint8_t> bytes;
    for (const Frame& f : frames) {
        const uint16_t l = static_cast<uint16_t>(f.left);
        const uint16_t r = static_cast<uint16_t>(f.right);
        bytes.insert(bytes.end(), {uint8_t(l), uint8_t(l >> 8), uint8_t(r), uint8_t(r >> 8)});
    }
    return bytes;
}

std::vector<Frame> ToFrames(const std::vector<uint8_t>& bytes)
{
    std::vector<Frame> frames(bytes.size() / 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint8_t* p = &bytes[4 * i];
        frames[i].left = static_cast<int16_t>(p[0] | p[1] << 8);
        frames[i].right = static_cast<int16_t>(p[2] | p[3] << 8);
    }
    return frames;
}

std::vector<Frame> RandomFrames(std::mt19937& rng, size_t count)
{
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<Frame> frames(count);
    for (Frame& f : frames) {
        f = {int16_t(sample(rng)), int16_t(sample(rng))};
    }
    return frames;
}

EqSettings Settings(int32_t enable, std::initializer_list<int> values)
{
    EqSettings s{enable, {}};
    int i = 0;
    for (int v : values) {
        s.values[i++] = static_cast<int8_t>(v);
    }
    return s;
}

EqSettings RandomSettings(std::mt19937& rng)
{
    std::uniform_int_distribution<int> value(-128, 127);
    EqSettings s{1, {}};
    for (int8_t& v : s.values) {
        v = static_cast<int8_t>(value(rng));
    }
    return s;
}

int32_t FloorDiv(int32_t a, int32_t d)
{
    return a / d - ((a % d != 0 && a < 0) ? 1 : 0);
}

// The filter's closed form, each window summed afresh for every frame. x holds one channel's
// samples since the filter memory was cleared.
std::vector<int16_t> Reference(const std::vector<int16_t>& x, const EqSettings& settings)
{
    // Host value (index into values) weighing each band: D - A0, A0 - A1, ..., A7 - A8, A8.
    static constexpr int kHostValueOfBand[10] = {7, 7, 7, 6, 5, 4, 3, 2, 1, 0};
    int32_t gain[10];
    for (int band = 0; band < 10; ++band) {
        gain[band] = 256 + 2 * settings.values[kHostValueOfBand[band]];
    }
    auto at = [&](long m) -> int32_t { return m < 0 ? 0 : x[m]; };

    std::vector<int16_t> y(x.size());
    for (long n = 0; n < long(x.size()); ++n) {
        const long centre = n - kDelay;
        int32_t a[9];
        for (int b = 0; b < 9; ++b) {
            int32_t sum = 0;
            for (long j = -(1L << b); j <= (1L << b); ++j) {
                sum += at(centre + j);
            }
            a[b] = FloorDiv(sum, 1 << (b + 1));
        }
        int32_t out = FloorDiv((at(centre) - a[0]) * gain[0], 256);
        for (int b = 0; b < 8; ++b) {
            out += FloorDiv((a[b] - a[b + 1]) * gain[b + 1], 256);
        }
        out += FloorDiv(a[8] * gain[9], 256);
        y[n] = static_cast<int16_t>(std::clamp(out, -32768, 32767));
    }
    return y;
}

std::vector<Frame> Reference(const std::vector<Frame>& in, const EqSettings& settings)
{
    std::vector<int16_t> left, right;
    for (const Frame& f : in) {
        left.push_back(f.left);
        right.push_back(f.right);
    }
    const std::vector<int16_t> l = Reference(left, settings);
    const std::vector<int16_t> r = Reference(right, settings);
    std::vector<Frame> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out[i] = {l[i], r[i]};
    }
    return out;
}

bool operator==(const Frame& a, const Frame& b)
{
    return a.left == b.left && a.right == b.right;
}

void PrintTo(const Frame& f, std::ostream* os)
{
    *os << "{" << f.left << ", " << f.right << "}";
}

std::vector<Frame> Filter(Equalizer& eq, const std::vector<Frame>& in)
{
    std::vector<uint8_t> bytes = ToBytes(in);
    eq.Process(bytes.data(), uint32_t(bytes.size()));
    return ToFrames(bytes);
}

Equalizer Prepared(const EqSettings& settings)
{
    Equalizer eq;
    eq.SetGains(settings);
    eq.Init(kRate, 1);
    return eq;
}

// Full-scale runs of random lengths: windows full of the extreme values, where every
// intermediate value of the filter is at its largest.
std::vector<Frame> ExtremeRuns(std::mt19937& rng, size_t count)
{
    std::uniform_int_distribution<size_t> runLength(1, 700);
    std::vector<Frame> frames;
    while (frames.size() < count) {
        const Frame f = {int16_t(rng() % 2 ? 32767 : -32768), int16_t(rng() % 2 ? 32767 : -32768)};
        frames.insert(frames.end(), std::min(runLength(rng), count - frames.size()), f);
    }
    return frames;
}

}  // namespace

TEST(EqualizerTest, MatchesDirectFormInRandomBlocks)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> extreme(0, 1);
    for (int round = 0; round < 8; ++round) {
        // Rounds 0 to 3: noise with random values; 4 to 7: full-scale runs with every value at
        // one end or the other.
        EqSettings settings = RandomSettings(rng);
        std::vector<Frame> in;
        if (round < 4) {
            in = RandomFrames(rng, 5000);
        } else {
            for (int8_t& v : settings.values) {
                v = extreme(rng) != 0 ? 127 : -128;
            }
            in = ExtremeRuns(rng, 5000);
        }
        Equalizer eq = Prepared(settings);
        std::vector<uint8_t> bytes = ToBytes(in);
        std::uniform_int_distribution<size_t> blockFrames(0, 700);
        for (size_t at = 0; at < in.size();) {
            const size_t n = std::min(blockFrames(rng), in.size() - at);
            eq.Process(bytes.data() + 4 * at, uint32_t(4 * n));
            at += n;
        }
        ASSERT_EQ(ToFrames(bytes), Reference(in, settings)) << "round " << round;
    }
}

TEST(EqualizerTest, UnityGainsDelayByExactly256Frames)
{
    std::mt19937 rng(7);
    Equalizer eq = Prepared(Settings(-3, {0, 0, 0, 0, 0, 0, 0, 0}));  // any non-zero value is on
    const std::vector<Frame> in = RandomFrames(rng, 1000);
    const std::vector<Frame> out = Filter(eq, in);
    for (size_t i = 0; i < out.size(); ++i) {
        const Frame expected = i < kDelay ? Frame{0, 0} : in[i - kDelay];
        ASSERT_EQ(out[i], expected) << "frame " << i;
    }
}

TEST(EqualizerTest, InitForgetsEarlierSound)
{
    std::mt19937 rng(15);
    const EqSettings settings = RandomSettings(rng);
    Equalizer eq = Prepared(settings);
    Filter(eq, RandomFrames(rng, 700));
    eq.Init(kRate, 1);
    const std::vector<Frame> in = RandomFrames(rng, 700);
    EXPECT_EQ(Filter(eq, in), Reference(in, settings));
}

TEST(EqualizerTest, LowestValuesRemoveEverything)
{
    std::mt19937 rng(8);
    Equalizer eq = Prepared(Settings(1, {-128, -128, -128, -128, -128, -128, -128, -128}));
    const std::vector<Frame> out = Filter(eq, RandomFrames(rng, 1000));
    EXPECT_EQ(out, std::vector<Frame>(1000, Frame{0, 0}));
}

TEST(EqualizerTest, LeavesOtherFormatsAndSwitchedOffUntouched)
{
    struct Case {
        int32_t enable;
        int32_t sampleRate;
        int32_t sixteenBit;
    };
    const Case cases[] = {
        {0, 44100, 1},  // switched off
        {1, 48000, 1},
        {1, 22050, 1},
        {1, 44101, 1},
        {1, 44100, 0},  // 8-bit
        {1, 44100, 2},  // the 16-bit flag must be exactly 1
    };
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        Equalizer eq;
        eq.SetGains(Settings(c.enable, {100, -50, 20, 0, 127, -128, 3, 9}));
        eq.Init(c.sampleRate, c.sixteenBit);
        const std::vector<Frame> in = RandomFrames(rng, 600);
        EXPECT_EQ(Filter(eq, in), in) << c.enable << " " << c.sampleRate << " " << c.sixteenBit;
    }
}

TEST(EqualizerTest, NotActiveBeforeInit)
{
    std::mt19937 rng(10);
    Equalizer eq;
    eq.SetGains(Settings(1, {0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<Frame> in = RandomFrames(rng, 300);
    EXPECT_EQ(Filter(eq, in), in);
}

TEST(EqualizerTest, SaturatesInsteadOfWrapping)
{
    // A steady +30000 / -30000 boosted by about two comes out pinned at the ends of the range
    // once the widest window is full; wrapping would give the opposite signs.
    Equalizer eq = Prepared(Settings(1, {127, 127, 127, 127, 127, 127, 127, 127}));
    const std::vector<Frame> out = Filter(eq, std::vector<Frame>(1200, Frame{30000, -30000}));
    for (size_t i = 2 * kDelay + 1; i < out.size(); ++i) {
        ASSERT_EQ(out[i], (Frame{32767, -32768})) << "frame " << i;
    }
}

TEST(EqualizerTest, SwitchedOffBlocksDoNotEnterTheFilterMemory)
{
    // Frames processed while switched off are left out; the filter resumes from what it held.
    std::mt19937 rng(11);
    const EqSettings on = RandomSettings(rng);
    EqSettings off = on;
    off.enable = 0;
    const std::vector<Frame> first = RandomFrames(rng, 400);
    const std::vector<Frame> skipped = RandomFrames(rng, 300);
    const std::vector<Frame> second = RandomFrames(rng, 400);

    Equalizer eq = Prepared(on);
    std::vector<Frame> out = Filter(eq, first);
    eq.SetGains(off);
    EXPECT_EQ(Filter(eq, skipped), skipped);
    eq.SetGains(on);
    const std::vector<Frame> resumed = Filter(eq, second);
    out.insert(out.end(), resumed.begin(), resumed.end());

    std::vector<Frame> filtered = first;
    filtered.insert(filtered.end(), second.begin(), second.end());
    EXPECT_EQ(out, Reference(filtered, on));
}

TEST(EqualizerTest, SplittingABlockAtAnyFrameGivesTheSameResult)
{
    std::mt19937 rng(12);
    const EqSettings settings = RandomSettings(rng);
    const std::vector<Frame> frames = RandomFrames(rng, 600);
    const std::vector<uint8_t> in = ToBytes(frames);
    const std::vector<uint8_t> expected = ToBytes(Reference(frames, settings));

    for (size_t split = 0; split <= in.size(); split += 4) {
        Equalizer eq = Prepared(settings);
        std::vector<uint8_t> bytes = in;
        eq.Process(bytes.data(), uint32_t(split));
        eq.Process(bytes.data() + split, uint32_t(bytes.size() - split));
        ASSERT_EQ(bytes, expected) << "split at byte " << split;
    }
}

TEST(EqualizerTest, BytesAfterTheLastWholeFrameAreUntouched)
{
    std::mt19937 rng(13);
    const EqSettings settings = RandomSettings(rng);
    const std::vector<Frame> in = RandomFrames(rng, 700);
    const std::vector<uint8_t> expected = ToBytes(Reference(in, settings));

    for (uint32_t tail = 1; tail <= 3; ++tail) {
        Equalizer eq = Prepared(settings);
        // A block of the tail alone: nothing to filter, and the filter memory stays as it is.
        std::vector<uint8_t> alone = {0xA1, 0xB2, 0xC3};
        eq.Process(alone.data(), tail);
        EXPECT_EQ(alone, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3})) << tail;

        std::vector<uint8_t> bytes = ToBytes(in);
        bytes.insert(bytes.end(), alone.begin(), alone.begin() + tail);
        eq.Process(bytes.data(), uint32_t(bytes.size()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << tail;
        EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + tail, bytes.end() - tail)) << tail;
    }
}

TEST(EqualizerTest, ChangedFlagFollowsAnyChangeOfTheSwitchValue)
{
    struct Step {
        int32_t enable;
        int changed;
    };
    const Step steps[] = {{0, 0}, {1, 1}, {1, 0}, {2, 1}, {-1, 1}, {0, 1}, {0, 0}, {65536, 1}};
    Equalizer eq;
    int value = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(eq.SetGains(Settings(s.enable, {value, 0, 0, 0, 0, 0, 0, 0})), s.changed)
            << "switch " << s.enable;
        ++value;
    }
}

TEST(EqualizerTest, NewValuesWithTheSameSwitchApplyToTheNextBlock)
{
    std::mt19937 rng(14);
    Equalizer eq = Prepared(Settings(1, {0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<Frame> in = RandomFrames(rng, 300);
    const std::vector<Frame> out = Filter(eq, in);
    EXPECT_EQ(out[299], in[299 - kDelay]);

    EXPECT_EQ(eq.SetGains(Settings(1, {-128, -128, -128, -128, -128, -128, -128, -128})), 0);
    EXPECT_EQ(Filter(eq, RandomFrames(rng, 300)), std::vector<Frame>(300, Frame{0, 0}));
}
