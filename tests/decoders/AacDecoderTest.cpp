// The AAC adapter on ADTS files from ffmpeg's encoder, checked against ffmpeg's decode of the
// same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoders/AacDecoder.h"
#include "decoders/AacMedia.h"
#include "decoders/DecodedSamples.h"
#include "decoders/HeAacMedia.h"
#include "input/AdtsHeader.h"
#include "support/Comparison.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// The two decoders' first and last frames differ (the encoder's priming, the padding of the
// last frame); everything between is compared.
constexpr size_t kEdgeFrames = 2048;

struct Fixtures {
    media::TempDir dir;
    std::string stereo, mono, rate48, heV1, heV1Stereo, heV2, tagged, damaged, truncated, notAac;
};
Fixtures* g_files = nullptr;

class AacEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_files = new Fixtures;
        Fixtures& f = *g_files;
        f.stereo = f.dir.File("stereo.aac");
        f.mono = f.dir.File("mono.aac");
        f.rate48 = f.dir.File("rate48.aac");
        ASSERT_TRUE(media::EncodeAac(f.stereo, 44100, 2, 6.0));
        ASSERT_TRUE(media::EncodeAac(f.mono, 44100, 1, 3.0, 64));
        ASSERT_TRUE(media::EncodeAac(f.rate48, 48000, 2, 3.0, 96));
        f.heV1 = f.dir.File("he-v1.aac");
        f.heV2 = f.dir.File("he-v2.aac");
        f.heV1Stereo = f.dir.File("he-v1-stereo.aac");
        ASSERT_TRUE(media::EncodeHeAac(f.heV1, media::HeAac::V1Mono, 44100, 4.0));
        ASSERT_TRUE(media::EncodeHeAac(f.heV1Stereo, media::HeAac::V1Stereo, 44100, 4.0, 48));
        ASSERT_TRUE(media::EncodeHeAac(f.heV2, media::HeAac::V2, 48000, 4.0));
        std::vector<uint8_t> bytes = media::ReadFile(f.stereo);
        // An ID3v2 tag of 100 KB in front (a cover picture), more than the search for a first
        // frame goes through.
        std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 6, 14, 0};  // a body of 100,096 bytes
        tagged.resize(10 + 100096, 0xFF);
        tagged.insert(tagged.end(), bytes.begin(), bytes.end());
        f.tagged = f.dir.File("tagged.aac");
        ASSERT_TRUE(media::WriteFile(f.tagged, tagged));
        // Junk between two frames a third of the way in: the decoder finds the next frame.
        size_t at = 0;
        AdtsHeader header;
        while (at < bytes.size() / 3 && ReadAdtsHeader(&bytes[at], bytes.size() - at, &header)) {
            at += header.frameLength;
        }
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(at));
        for (int i = 0; i < 3000; ++i) {
            damaged.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
        }
        damaged.insert(damaged.end(), bytes.begin() + static_cast<long>(at), bytes.end());
        f.damaged = f.dir.File("damaged.aac");
        ASSERT_TRUE(media::WriteFile(f.damaged, damaged));
        // The last frame cut in half.
        size_t last = 0;
        for (at = 0; at < bytes.size() && ReadAdtsHeader(&bytes[at], bytes.size() - at, &header);
             at += header.frameLength) {
            last = at;
        }
        ReadAdtsHeader(&bytes[last], bytes.size() - last, &header);
        f.truncated = f.dir.File("truncated.aac");
        ASSERT_TRUE(media::WriteFile(
            f.truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(last + header.frameLength / 2))));
        f.notAac = f.dir.File("text.aac");
        ASSERT_TRUE(media::WriteFile(f.notAac, std::vector<uint8_t>(70000, 'a')));
    }
    void TearDown() override { delete g_files; }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AacEnvironment);

using DecoderPtr = std::unique_ptr<AacDecoder>;

DecoderPtr MakeDecoder()
{
    return std::make_unique<AacDecoder>();
}

using media::DecodeAll;

TEST(AacDecoderTest, DecodesWholeFilesAsFfmpegDoesWithTheirFormat)
{
    struct Case {
        std::string path;
        int32_t rate;
        int32_t stereo;
        int32_t kbps;
        int32_t seconds;
    };
    // HE-AAC at twice its core's rate; v2 in stereo from a mono core.
    for (const Case& c : {Case{g_files->stereo, 44100, 1, 128, 6}, Case{g_files->mono, 44100, 0, 64, 3},
                          Case{g_files->rate48, 48000, 1, 96, 3}, Case{g_files->heV1, 44100, 0, 34, 4},
                          Case{g_files->heV1Stereo, 44100, 1, 50, 4},
                          Case{g_files->heV2, 48000, 1, 34, 4}, Case{g_files->tagged, 44100, 1, 128, 6}}) {
        DecoderPtr d = MakeDecoder();
        ASSERT_EQ(d->Open(c.path.c_str(), nullptr), 1) << c.path;
        AudioFormat* format = d->Format();
        EXPECT_EQ(format->sampleRate, c.rate) << c.path;
        EXPECT_EQ(format->stereo, c.stereo) << c.path;
        EXPECT_EQ(format->sixteenBit, 1) << c.path;
        EXPECT_NEAR(format->totalSeconds, c.seconds, 1) << c.path;
        std::vector<int16_t> decoded = DecodeAll(*d);
        // The bit rate as the frames have it, near what the encoder was asked for.
        EXPECT_NEAR(d->Format()->bitrateKbps, c.kbps, c.kbps / 5) << c.path;
        EXPECT_EQ(d->Position(), c.seconds) << c.path;

        int channels = c.stereo != 0 ? 2 : 1;
        std::vector<int16_t> reference = media::FfmpegSamples(c.path);
        if (c.path == g_files->heV1) {
            // ffmpeg gives mono HE-AAC as two channels alike, as parametric stereo may start in
            // any frame.
            std::vector<int16_t> left;
            for (size_t i = 0; i < reference.size(); i += 2) {
                left.push_back(reference[i]);
            }
            reference = left;
        }
        media::Agreement agreement = media::Agree(decoded, reference, channels, kEdgeFrames);
        ASSERT_TRUE(agreement.found) << c.path;
        EXPECT_LE(agreement.rms, 2.0) << c.path;
    }
}

TEST(AacDecoderTest, RegionsOfAnySizeGetWholeFramesAndTheSameSound)
{
    DecoderPtr whole = MakeDecoder();
    ASSERT_EQ(whole->Open(g_files->stereo.c_str(), nullptr), 1);
    std::vector<int16_t> reference = DecodeAll(*whole);
    for (uint32_t region : {3u, 4u, 1000u, 4098u, 65536u}) {
        DecoderPtr d = MakeDecoder();
        ASSERT_EQ(d->Open(g_files->stereo.c_str(), nullptr), 1);
        if (region < 4) {
            uint8_t tiny[4];
            uint32_t count = region;
            EXPECT_EQ(d->Read(tiny, &count), 1);
            EXPECT_EQ(count, 0u);
            continue;
        }
        EXPECT_EQ(DecodeAll(*d, region), reference) << region;
    }
}

TEST(AacDecoderTest, JunkInsideIsSkippedAndACutLastFrameEndsTheMedium)
{
    DecoderPtr clean = MakeDecoder();
    ASSERT_EQ(clean->Open(g_files->stereo.c_str(), nullptr), 1);
    size_t frames = DecodeAll(*clean).size() / 2;

    DecoderPtr damaged = MakeDecoder();
    ASSERT_EQ(damaged->Open(g_files->damaged.c_str(), nullptr), 1);
    size_t damagedFrames = DecodeAll(*damaged).size() / 2;
    // Nothing of the sound is lost to the junk; at most the frame it hides in plays as noise.
    EXPECT_GE(damagedFrames, frames);
    EXPECT_LE(damagedFrames, frames + 2048);

    DecoderPtr truncated = MakeDecoder();
    ASSERT_EQ(truncated->Open(g_files->truncated.c_str(), nullptr), 1);
    size_t truncatedFrames = DecodeAll(*truncated).size() / 2;
    EXPECT_EQ(truncatedFrames, frames - 1024);
}

TEST(AacDecoderTest, WhatIsNoAacDoesNotOpen)
{
    media::TempDir dir;
    std::string empty = dir.File("empty.aac");
    ASSERT_TRUE(media::WriteFile(empty, {}));
    for (const std::string& path : {g_files->notAac, empty, dir.File("missing.aac")}) {
        DecoderPtr d = MakeDecoder();
        EXPECT_EQ(d->Open(path.c_str(), nullptr), 0) << path;
        uint8_t region[64];
        uint32_t count = sizeof region;
        EXPECT_EQ(d->Read(region, &count), 0) << path;
        EXPECT_EQ(count, 0u) << path;
    }
}

TEST(AacDecoderTest, SeeksByTheFileAndCountsThePositionFromThere)
{
    DecoderPtr d = MakeDecoder();
    ASSERT_EQ(d->Open(g_files->stereo.c_str(), nullptr), 1);
    std::vector<int16_t> reference = DecodeAll(*d);
    d->Seek(50, 100);
    EXPECT_EQ(d->Position(), 3);
    std::vector<int16_t> rest = DecodeAll(*d);
    // The second half, give or take a frame's worth of the search for the next frame.
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2, reference.size() / 4.0, 2048.0);
    d->Seek(100, 100);
    uint8_t region[4096];
    uint32_t count = sizeof region;
    EXPECT_EQ(d->Read(region, &count), 0);
}

}  // namespace

// Beyond the bytes counted at the open, a file is taken to go on alike: a long file made of one
// short file again and again is told its length and bit rate, and a seek lands where it should.
TEST(AacDecoderTest, ALongFileIsCountedOverItsStartAndTakenAlikeBeyond)
{
    const std::vector<uint8_t> once = media::ReadFile(g_files->stereo);
    DecoderPtr shortOne = MakeDecoder();
    ASSERT_EQ(shortOne->Open(g_files->stereo.c_str(), nullptr), 1);
    const double onceSeconds = static_cast<double>(DecodeAll(*shortOne).size() / 2) / 44100;
    std::vector<uint8_t> bytes;
    size_t copies = 0;
    while (bytes.size() <= AacDecoder::kMeasuredBytes + AacDecoder::kMeasuredBytes / 4) {
        bytes.insert(bytes.end(), once.begin(), once.end());
        ++copies;
    }
    media::TempDir dir;
    std::string path = dir.File("long.aac");
    ASSERT_TRUE(media::WriteFile(path, bytes));

    DecoderPtr d = MakeDecoder();
    ASSERT_EQ(d->Open(path.c_str(), nullptr), 1);
    const double seconds = onceSeconds * static_cast<double>(copies);
    EXPECT_NEAR(d->Format()->totalSeconds, seconds, seconds / 100);
    EXPECT_NEAR(d->Format()->bitrateKbps, shortOne->Format()->bitrateKbps, 2);
    d->Seek(75, 100);
    EXPECT_NEAR(d->Position(), seconds * 3 / 4, seconds / 100);
}
