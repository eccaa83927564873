#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/AdtsHeader.h"

using namespace vexacast;

namespace {

// One ADTS frame of length bytes (header included, no CRC), AAC-LC stereo, its payload zeros.
std::vector<uint8_t> AdtsFrame(uint32_t rateIndex, uint32_t length, uint32_t rawBlocks = 1)
{
    std::vector<uint8_t> frame(length, 0);
    frame[0] = 0xFF;
    frame[1] = 0xF1;
    frame[2] = static_cast<uint8_t>((1u << 6) | (rateIndex << 2));
    frame[3] = static_cast<uint8_t>((2u << 6) | ((length >> 11) & 0x03u));
    frame[4] = static_cast<uint8_t>(length >> 3);
    frame[5] = static_cast<uint8_t>(((length & 0x07u) << 5) | 0x1Fu);
    frame[6] = static_cast<uint8_t>(0xFCu | (rawBlocks - 1));
    return frame;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t count)
{
    return {bytes.begin(), bytes.begin() + static_cast<long>(count)};
}

}  // namespace

TEST(AdtsBytesPerSecond, TheAverageRateOfTheWholeFramesInARow)
{
    constexpr uint32_t k44100 = 4;
    constexpr uint32_t k22050 = 7;
    const auto a = AdtsFrame(k44100, 100);
    const auto b = AdtsFrame(k44100, 120);
    const uint32_t twoFrames = 220 * 44100 / 2048;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"one frame alone says nothing", a, 0},
        {"two frames: their bytes over their 2048 samples", Join({a, b}), twoFrames},
        {"a third frame's header cut off is not counted", Join({a, b, Head(a, 4)}), twoFrames},
        {"a third frame cut off in its payload is not counted", Join({a, b, Head(a, 50)}), twoFrames},
        {"the second frame's header cut off leaves one frame", Join({a, Head(b, 5)}), 0},
        {"bytes before the first frame are skipped", Join({std::vector<uint8_t>(37, 0x5A), a, b}), twoFrames},
        {"garbage with sync bytes", std::vector<uint8_t>(4096, 0xFF), 0},
        {"frames of two raw blocks play 2048 samples each",
         Join({AdtsFrame(k44100, 200, 2), AdtsFrame(k44100, 240, 2)}), 440 * 44100 / 4096},
        {"a frame of another rate ends the run", Join({a, b, AdtsFrame(k22050, 1000)}), twoFrames},
        {"the rate of a 22.05 kHz stream", Join({AdtsFrame(k22050, 90), AdtsFrame(k22050, 94)}), 184 * 22050 / 2048},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdtsBytesPerSecond(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
}
