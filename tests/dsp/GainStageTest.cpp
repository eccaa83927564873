#include "dsp/GainStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace vexacast;

namespace {

std::vector<int16_t> Scaled(double factor, std::vector<int16_t> samples)
{
    GainStage stage;
    stage.SetFactor(factor);
    stage.Process(samples.data(), static_cast<uint32_t>(samples.size() * 2));
    return samples;
}

}  // namespace

TEST(GainStage, RoundsToTheNearestStepAndClipsWithoutWrapping)
{
    struct Case {
        double factor;
        std::vector<int16_t> in;
        std::vector<int16_t> out;
    };
    const Case cases[] = {
        {0.5, {3, -3, 1, -1, 32767, -32768}, {2, -1, 1, 0, 16384, -16384}},
        {2.0, {1000, -1000, 16384, -16385, 32767, -32768}, {2000, -2000, 32767, -32768, 32767, -32768}},
        {10.0, {4000, -4000}, {32767, -32768}},
        {0.0, {123, -456}, {0, 0}},
        {-1.0, {123, -456}, {0, 0}},
        {1e300, {1, -1, 0}, {32767, -32768, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scaled(c.factor, c.in), c.out) << c.factor;
    }
}

TEST(GainStage, UnityTouchesNothing)
{
    GainStage stage;
    EXPECT_TRUE(stage.Unity());
    stage.SetFactor(1.0 + 1e-6);
    EXPECT_TRUE(stage.Unity());
    std::vector<int16_t> samples = {1, -32768, 32767, 12345};
    std::vector<int16_t> copy = samples;
    stage.Process(samples.data(), static_cast<uint32_t>(samples.size() * 2));
    EXPECT_EQ(samples, copy);
    stage.SetFactor(1.001);
    EXPECT_FALSE(stage.Unity());
}

TEST(GainStage, OddByteLeftAlone)
{
    uint8_t block[3] = {0x10, 0x00, 0x7F};
    GainStage stage;
    stage.SetFactor(2.0);
    stage.Process(block, 3);
    EXPECT_EQ(block[0], 0x20);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(block[2], 0x7F);
}
