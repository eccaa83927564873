// The three decoder adapters on damaged media: real files from the real encoders cut at every
// kilobyte, and streams that turn out to be noise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "decoders/MpegDecoder.h"
#include "decoders/VorbisDecoder.h"
#include "decoders/WaveDecoder.h"
#include "soak/SoakSupport.h"

using namespace vexacast;

namespace {

constexpr uint32_t kRegion = 4096;

// Reads to the end in regions of kRegion bytes; a call that goes on must fill its region. False
// when the end does not come within maxReads calls.
template <class Decoder>
bool ReadToEnd(Decoder* decoder, size_t maxReads, uint64_t* total)
{
    std::vector<uint8_t> region(kRegion);
    *total = 0;
    for (size_t i = 0; i < maxReads; ++i) {
        uint32_t count = kRegion;
        int32_t more = decoder->Read(region.data(), &count);
        EXPECT_LE(count, kRegion);
        *total += count;
        if (more == 0) {
            return true;
        }
        EXPECT_EQ(count, kRegion);
    }
    return false;
}

// Every kilobyte, the full length and one byte short of it, and the bytes where headers end.
std::vector<size_t> Cuts(size_t size)
{
    std::vector<size_t> cuts = {1, 4, 8, 11, 12, 20, 35, 36, 43, 44, 45, 100, 417, 418, 500};
    for (size_t cut = 0; cut < size; cut += 1024) {
        cuts.push_back(cut);
    }
    cuts.push_back(size - 1);
    cuts.push_back(size);
    return cuts;
}

// Opens each cut of the file with one adapter: it is refused, or it plays to its end, from the
// start and again after seeks, never delivering more than the whole file does.
template <class Decoder>
void EveryCutOpensOrEndsCleanly(const std::string& path)
{
    SCOPED_TRACE(path);
    std::vector<uint8_t> whole = media::ReadFile(path);
    ASSERT_FALSE(whole.empty());
    media::TempDir dir;
    std::string cutPath = dir.File("cut" + path.substr(path.rfind('.')));
    auto decoder = std::make_unique<Decoder>();

    ASSERT_EQ(decoder->Open(path.c_str(), nullptr), 1);
    const AudioFormat expected = *decoder->Format();
    uint64_t wholeTotal = 0;
    ASSERT_TRUE(ReadToEnd(decoder.get(), 1000000, &wholeTotal));
    decoder->Close();
    const size_t maxReads = wholeTotal / kRegion + 64;

    int opened = 0;
    for (size_t cut : Cuts(whole.size())) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        ASSERT_TRUE(media::WriteFile(cutPath, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))));
        if (decoder->Open(cutPath.c_str(), nullptr) == 0) {
            EXPECT_NE(cut, whole.size());
            continue;
        }
        ++opened;
        const AudioFormat* format = decoder->Format();
        EXPECT_EQ(format->sampleRate, expected.sampleRate);
        EXPECT_EQ(format->stereo, expected.stereo);
        EXPECT_GE(format->totalSeconds, 0);
        uint64_t total = 0;
        ASSERT_TRUE(ReadToEnd(decoder.get(), maxReads, &total));
        EXPECT_LE(total, wholeTotal);
        if (cut == whole.size()) {
            EXPECT_EQ(total, wholeTotal);
        }
        // After the end, reads stay at the end.
        std::vector<uint8_t> region(kRegion);
        uint32_t count = kRegion;
        EXPECT_EQ(decoder->Read(region.data(), &count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_GE(decoder->Position(), 0);
        EXPECT_LE(decoder->Position(), expected.totalSeconds + 1);
        for (int position : {50, 100, 0}) {
            decoder->Seek(position, 100);
            uint64_t again = 0;
            EXPECT_TRUE(ReadToEnd(decoder.get(), maxReads, &again)) << "after a seek to " << position;
            EXPECT_LE(again, wholeTotal);
            EXPECT_GE(decoder->Position(), 0);
        }
        decoder->Close();
    }
    EXPECT_GT(opened, 1);
}

TEST(DamagedMedia, WavCutAtEveryKilobyteOpensOrEndsCleanly)
{
    EveryCutOpensOrEndsCleanly<WaveDecoder>(soak::Media().wav);
}

TEST(DamagedMedia, MpegCutAtEveryKilobyteOpensOrEndsCleanly)
{
    EveryCutOpensOrEndsCleanly<MpegDecoder>(soak::Media().mp3);
    EveryCutOpensOrEndsCleanly<MpegDecoder>(soak::Media().mp3Vbr);
}

TEST(DamagedMedia, OggVorbisCutAtEveryKilobyteOpensOrEndsCleanly)
{
    EveryCutOpensOrEndsCleanly<VorbisDecoder>(soak::Media().ogg);
}

// A byte source for the MPEG adapter as a network stream is: no seek, no size. It serves its
// prefix, then noise that would never end on its own (it does after kNoiseCap, so that a
// decoder that keeps reading fails the test instead of hanging it).
struct Stream {
    static constexpr uint64_t kNoiseCap = 64ull << 20;

    std::vector<uint8_t> prefix;
    bool noise = true;
    uint64_t served = 0;
    uint32_t random = 12345;

    MpegSource Source()
    {
        MpegSource source;
        source.read = [this](void* destination, uint32_t count, uint32_t* delivered) {
            auto* out = static_cast<uint8_t*>(destination);
            uint32_t n = 0;
            for (; n < count; ++n, ++served) {
                if (served < prefix.size()) {
                    out[n] = prefix[served];
                } else if (noise && served < prefix.size() + kNoiseCap) {
                    random = random * 1664525u + 1013904223u;
                    out[n] = static_cast<uint8_t>(random >> 24);
                } else {
                    break;
                }
            }
            *delivered = n;
            return n == count ? 1 : 0;
        };
        source.local = false;
        return source;
    }
    uint64_t NoiseServed() const { return served > prefix.size() ? served - prefix.size() : 0; }
};

std::unique_ptr<MpegDecoder> MakeMpeg()
{
    return std::make_unique<MpegDecoder>();
}

// A stream of noise is not opened, and a stream that turns to noise ends: the adapter gives up
// after a bounded stretch without a frame instead of searching a stream that may never end.
TEST(DamagedMedia, MpegStreamOfNoiseIsGivenUp)
{
    {
        Stream stream;
        auto decoder = MakeMpeg();
        EXPECT_EQ(decoder->OpenSource(stream.Source()), 0);
        EXPECT_LT(stream.NoiseServed(), 1u << 20);
    }
    {
        Stream stream;
        stream.prefix = media::ReadFile(soak::Media().mp3);
        auto decoder = MakeMpeg();
        ASSERT_EQ(decoder->OpenSource(stream.Source()), 1);
        uint64_t total = 0;
        EXPECT_TRUE(ReadToEnd(decoder.get(), 1000000, &total));
        EXPECT_GT(total, 44100u * 4);  // the audio before the noise was played
        EXPECT_LT(stream.NoiseServed(), 1u << 20);
    }
}

// An ID3v2 tag at the start is no noise: a stream behind a tag larger than the search limit
// still opens and plays whole; so does a local file behind noise (up to the local scan limit).
TEST(DamagedMedia, MpegBehindALargeTagOrLocalNoiseStillPlays)
{
    // Every frame plays, the file's and the stream's alike: a stream is never played gapless.
    ::setenv("VEXACAST_GAPLESS", "0", 1);
    std::vector<uint8_t> mp3 = media::ReadFile(soak::Media().mp3);
    ASSERT_FALSE(mp3.empty());
    uint64_t expected = 0;
    {
        auto decoder = MakeMpeg();
        ASSERT_EQ(decoder->Open(soak::Media().mp3.c_str(), nullptr), 1);
        ASSERT_TRUE(ReadToEnd(decoder.get(), 1000000, &expected));
    }

    const uint32_t body = 300000;
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0};
    for (int shift : {21, 14, 7, 0}) {
        tagged.push_back(static_cast<uint8_t>((body >> shift) & 0x7F));
    }
    tagged.resize(tagged.size() + body, 0);
    tagged.insert(tagged.end(), mp3.begin(), mp3.end());
    EXPECT_EQ(Id3v2TagSize(tagged.data(), tagged.size()), body + 10);
    {
        Stream stream;
        stream.prefix = tagged;
        stream.noise = false;
        auto decoder = MakeMpeg();
        ASSERT_EQ(decoder->OpenSource(stream.Source()), 1);
        uint64_t total = 0;
        ASSERT_TRUE(ReadToEnd(decoder.get(), 1000000, &total));
        EXPECT_EQ(total, expected);
    }

    std::vector<uint8_t> noisy(400000);
    uint32_t random = 99;
    for (auto& byte : noisy) {
        random = random * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(random >> 24);
    }
    noisy.insert(noisy.end(), mp3.begin(), mp3.end());
    media::TempDir dir;
    ASSERT_TRUE(media::WriteFile(dir.File("noisy.mp3"), noisy));
    auto decoder = MakeMpeg();
    ASSERT_EQ(decoder->Open(dir.File("noisy.mp3").c_str(), nullptr), 1);
    uint64_t total = 0;
    ASSERT_TRUE(ReadToEnd(decoder.get(), 1000000, &total));
    EXPECT_GE(total, expected);
}

TEST(DamagedMedia, Id3v2TagSizeReadsOnlyAWellFormedHeader)
{
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t size;
    } cases[] = {
        {{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, 10},
        {{'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0}, 10 + 128 + 10},  // with a footer
        {{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFF},
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 0}, 0},  // not synchsafe
        {{'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 0}, 0},
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 0}, 0},  // too short
        {{'T', 'A', 'G', 4, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Id3v2TagSize(c.bytes.data(), c.bytes.size()), c.size);
    }
}

}  // namespace
