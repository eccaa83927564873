// The silent frames that stand in for an HLS segment that could not be had, decoded by the real
// decoders behind real frames of the same format: they play for their time, at the stream's rate
// and channels, and they are silence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "decoders/DecodedSamples.h"
#include "decoders/Decoder.h"
#include "decoders/DecoderTable.h"
#include "input/AdtsHeader.h"
#include "input/AudioFrames.h"
#include "support/Media.h"

namespace vexacast {
namespace {

using media::DecodeAll;

// Frame by frame: ADTS frames by their header's length, MPEG-1 layer III frames (as the test
// writes them) by their bit rate and padding.
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& file, bool adts)
{
    static constexpr size_t kKbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 4 <= file.size()) {
        size_t length = 0;
        AdtsHeader header;
        if (adts) {
            if (!ReadAdtsHeader(file.data() + at, file.size() - at, &header)) {
                break;
            }
            length = header.frameLength;
        } else {
            size_t index = file[at + 2] >> 4;
            if (file[at] != 0xFF || index == 0 || index >= 15) {
                break;
            }
            length = 144 * kKbps[index] * 1000 / 44100 + ((file[at + 2] >> 1) & 1);
        }
        if (at + length > file.size()) {
            break;
        }
        frames.emplace_back(file.begin() + at, file.begin() + at + length);
        at += length;
    }
    return frames;
}

TEST(SilentFramesTest, RealDecodersPlayThemAsSilenceOfTheirLength)
{
    struct Case {
        const char* name;
        const char* encode;  // ffmpeg's options for one second of a tone
        const char* extension;
        MediaKind kind;
        int channels;
    } cases[] = {
        {"AAC mono", "-ac 1 -c:a aac -b:a 64k -f adts", "aac", MediaKind::Aac, 1},
        {"AAC stereo", "-ac 2 -c:a aac -b:a 128k -f adts", "aac", MediaKind::Aac, 2},
        {"MP3 stereo", "-ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", "mp3",
         MediaKind::Mpeg, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::TempDir dir;
        std::string tone = dir.path() + "/tone." + c.extension;
        ASSERT_TRUE(media::Run("ffmpeg -loglevel error -f lavfi -i sine=f=440:d=1 " + std::string(c.encode) + " '" +
                               tone + "'"));
        std::vector<uint8_t> file = media::ReadFile(tone);
        bool adts = c.kind == MediaKind::Aac;
        std::vector<std::vector<uint8_t>> frames = Frames(file, adts);
        ASSERT_GT(frames.size(), 10u);

        std::vector<uint8_t> silent;
        double seconds = 0;
        ASSERT_TRUE(MakeSilentFrame(frames[5].data(), frames[5].size(), &silent, &seconds));
        EXPECT_NEAR(seconds, adts ? 1024.0 / 44100 : 1152.0 / 44100, 1e-9);
        EXPECT_DOUBLE_EQ(AudioFrameSeconds(silent.data(), silent.size()), seconds);
        // Ten real frames, then a second of silent ones.
        std::vector<uint8_t> stream;
        for (size_t i = 0; i < 10; ++i) {
            stream.insert(stream.end(), frames[i].begin(), frames[i].end());
        }
        const int silentFrames = static_cast<int>(1.0 / seconds);
        for (int i = 0; i < silentFrames; ++i) {
            stream.insert(stream.end(), silent.begin(), silent.end());
        }
        std::string path = dir.path() + "/gap." + c.extension;
        ASSERT_TRUE(media::WriteFile(path, stream));
        std::unique_ptr<Decoder> decoder = CreateDecoder(c.kind);
        ASSERT_EQ(decoder->Open(path.c_str(), nullptr, true, {}), 1);
        EXPECT_EQ(decoder->Format()->sampleRate, 44100);
        EXPECT_EQ(decoder->Format()->stereo, c.channels == 2 ? 1 : 0);
        std::vector<int16_t> samples = DecodeAll(*decoder);
        size_t perFrame = static_cast<size_t>(seconds * 44100 + 0.5) * static_cast<size_t>(c.channels);
        // Every silent frame was played (less the decoder's own delay of a frame or two).
        EXPECT_GE(samples.size(), (10 + silentFrames - 3) * perFrame);
        EXPECT_LE(samples.size(), (10 + silentFrames) * perFrame);
        // Once the overlap of the last real frame has passed: silence (the MPEG decoder's dither
        // stays, some LSBs at below -78 dBFS).
        int peak = 0;
        for (size_t i = 14 * perFrame; i < samples.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        EXPECT_LE(peak, adts ? 0 : 4) << "after the real frames";
    }
}

TEST(SilentFramesTest, OnlyFramesOfKnownKindsAndChannelsHaveThem)
{
    std::vector<uint8_t> silent;
    double seconds = 0;
    const uint8_t noise[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(MakeSilentFrame(noise, sizeof(noise), &silent, &seconds));
    // ADTS of six channels (5.1): no silent element of that layout is written.
    uint8_t header[AdtsHeader::kSize];
    const uint8_t config[] = {0x11, 0xB0};  // AAC-LC, 48 kHz, 6 channels
    ASSERT_TRUE(AdtsHeaderForConfig(config, sizeof(config), 10, header));
    std::vector<uint8_t> frame(header, header + sizeof(header));
    frame.resize(17);
    EXPECT_FALSE(MakeSilentFrame(frame.data(), frame.size(), &silent, &seconds));
    EXPECT_EQ(AudioFrameSeconds(noise, sizeof(noise)), 0.0);
}

}  // namespace
}  // namespace vexacast
