// The MPEG adapter on real libmad over real encoded files, against a bare libmad decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "decoders/MpegDecoder.h"
#include "decoders/MpegStream.h"
#include "decoders/MpegTestMedia.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

using Adapter = std::unique_ptr<MpegDecoder>;

Adapter MakeAdapter()
{
    return std::make_unique<MpegDecoder>();
}

// Reads to the end in pieces of the given sizes, taken in turn. Every call before the last must
// fill its whole region; the last reports what it wrote with the result 0.
std::vector<int16_t> ReadAll(MpegDecoder& adapter, std::vector<uint32_t> pieces = {65536})
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> region(*std::max_element(pieces.begin(), pieces.end()));
    uint32_t frameBytes = adapter.Format()->stereo != 0 ? 4 : 2;
    for (size_t call = 0; call < 100000; ++call) {
        uint32_t asked = pieces[call % pieces.size()];
        uint32_t count = asked;
        int32_t more = adapter.Read(region.data(), &count);
        EXPECT_LE(count, asked);
        bytes.insert(bytes.end(), region.begin(), region.begin() + count);
        if (more == 0) {
            break;
        }
        EXPECT_EQ(count, asked / frameBytes * frameBytes) << "a call that goes on fills its region";
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) {  // an empty vector's data may be null, which memcpy must not get
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    }
    return samples;
}

// Lyrics3v2, as a tagger writes it before ID3v1: "LYRICSBEGIN", fields of a three-letter name,
// a five-digit length and text (an indication and the lyrics), the six-digit length of it all
// and "LYRICS200".
std::vector<uint8_t> Lyrics3Tag(uint32_t lyricsBytes)
{
    auto field = [](const char* name, const std::string& text) {
        char length[6];
        std::snprintf(length, sizeof length, "%05u", static_cast<unsigned>(text.size()));
        return std::string(name) + length + text;
    };
    std::string lyrics;
    while (lyrics.size() < lyricsBytes) {
        lyrics += "[00:01]la la la\r\n";
    }
    lyrics.resize(lyricsBytes);
    std::string tag = "LYRICSBEGIN" + field("IND", "11") + field("LYR", lyrics);
    char length[7];
    std::snprintf(length, sizeof length, "%06u", static_cast<unsigned>(tag.size()));
    tag += std::string(length) + "LYRICS200";
    return std::vector<uint8_t>(tag.begin(), tag.end());
}

class MpegDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mpegtest::PlayEveryFrame();
        dir_ = new media::TempDir;
        const auto& d = *dir_;
        ASSERT_TRUE(mpegtest::MakeWav(d.File("stereo.wav"), 44100, 2, 3.0));
        ASSERT_TRUE(mpegtest::MakeWav(d.File("mono.wav"), 44100, 1, 2.0));
        ASSERT_TRUE(mpegtest::MakeWav(d.File("half.wav"), 44100, 2, 0.5));
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("stereo.wav"), d.File("cbr.mp3"), 128));
        ASSERT_TRUE(mpegtest::EncodeVbr(d.File("stereo.wav"), d.File("vbr.mp3")));
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("mono.wav"), d.File("mono.mp3"), 64, true));
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("half.wav"), d.File("half.mp3"), 128));
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("half.wav"), d.File("half64.mp3"), 64));
        ASSERT_TRUE(mpegtest::MakeWav(d.File("long.wav"), 44100, 2, 30.0));
        ASSERT_TRUE(mpegtest::EncodeVbr(d.File("long.wav"), d.File("long.mp3")));
        ASSERT_TRUE(mpegtest::EncodeLayer2(d.File("stereo.wav"), d.File("layer2.mp2")));
        ASSERT_TRUE(mpegtest::WriteLayer1(d.File("layer1.mp1"), 300));
        ASSERT_TRUE(mpegtest::ShortenXingFrame(d.File("vbr.mp3"), d.File("shortxing.mp3")));
        // Stereo frames, then one-channel frames of the same rate.
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("half.wav"), d.File("part1.mp3"), 128, false, true));
        ASSERT_TRUE(mpegtest::EncodeCbr(d.File("mono.wav"), d.File("part2.mp3"), 64, true, true));
        std::vector<uint8_t> joined = media::ReadFile(d.File("part1.mp3"));
        std::vector<uint8_t> second = media::ReadFile(d.File("part2.mp3"));
        joined.insert(joined.end(), second.begin(), second.end());
        ASSERT_TRUE(media::WriteFile(d.File("stereomono.mp3"), joined));
        std::vector<uint8_t> cbr = media::ReadFile(d.File("cbr.mp3"));
        cbr.resize(cbr.size() - 200);  // mid-frame: a 128 kbit/s frame is 417 or 418 bytes
        ASSERT_TRUE(media::WriteFile(d.File("truncated.mp3"), cbr));
        std::string text;
        while (text.size() < 20000) {
            text += "this is plain text and not MPEG audio\n";
        }
        ASSERT_TRUE(media::WriteFile(d.File("text.txt"), std::vector<uint8_t>(text.begin(), text.end())));
        ASSERT_TRUE(media::WriteFile(d.File("empty.mp3"), {}));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string File(const std::string& name) { return dir_->File(name); }
    static mpegtest::Pcm Reference(const std::string& name)
    {
        return mpegtest::DecodeReference(media::ReadFile(File(name)));
    }

    static media::TempDir* dir_;
};

media::TempDir* MpegDecoderTest::dir_ = nullptr;

TEST_F(MpegDecoderTest, DecodesLikeABareLibmadLoop)
{
    struct Case {
        const char* file;
        int32_t stereo;
        int32_t sampleRate;
        std::vector<uint32_t> pieces;
    };
    const Case cases[] = {
        {"cbr.mp3", 1, 44100, {65536}},
        {"cbr.mp3", 1, 44100, {4, 7, 4000, 1, 262144}},  // odd counts leave their remainder unfilled
        {"vbr.mp3", 1, 44100, {16384}},
        {"mono.mp3", 0, 44100, {4000, 3}},
        {"layer2.mp2", 1, 44100, {65536}},
        {"layer1.mp1", 1, 44100, {65536}},
        {"half.mp3", 1, 44100, {262144}},  // ends inside the first region
        {"truncated.mp3", 1, 44100, {65536}},
        {"stereomono.mp3", 1, 44100, {65536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        mpegtest::Pcm reference = Reference(c.file);
        ASSERT_GT(reference.samples.size(), 1000u);
        Adapter adapter = MakeAdapter();
        ASSERT_EQ(adapter->Open(File(c.file).c_str(), nullptr), 1);
        EXPECT_EQ(adapter->Format()->stereo, c.stereo);
        EXPECT_EQ(adapter->Format()->sampleRate, c.sampleRate);
        EXPECT_EQ(adapter->Format()->sixteenBit, 1);
        std::vector<int16_t> decoded = ReadAll(*adapter, c.pieces);
        // The same count: the last frame decodes and the last partial region is reported.
        EXPECT_EQ(decoded.size(), reference.samples.size());
        mpegtest::Difference d = mpegtest::Compare(reference.samples, decoded);
        EXPECT_LE(d.maxAbs, mpegtest::kDitherTolerance);
        EXPECT_LT(d.rms, 1.5);
        EXPECT_LT(std::abs(d.mean), 0.05);
        uint32_t count = 4096;
        std::vector<uint8_t> region(count);
        EXPECT_EQ(adapter->Read(region.data(), &count), 0) << "the end stays the end";
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(MpegDecoderTest, OneChannelFramesInAStereoMediumFeedBothChannelsDitheredApart)
{
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->Open(File("stereomono.mp3").c_str(), nullptr), 1);
    std::vector<int16_t> decoded = ReadAll(*adapter);
    mpegtest::Pcm first = mpegtest::DecodeReference(media::ReadFile(File("part1.mp3")));
    size_t equal = 0;
    size_t frames = 0;
    int maxApart = 0;
    for (size_t i = first.samples.size() + 4 * 1152; i + 1 < decoded.size(); i += 2) {
        ++frames;
        equal += decoded[i] == decoded[i + 1] ? 1 : 0;
        maxApart = std::max(maxApart, std::abs(decoded[i] - decoded[i + 1]));
    }
    ASSERT_GT(frames, 40000u);
    EXPECT_LE(maxApart, 2 * mpegtest::kDitherTolerance) << "the same samples on both sides";
    EXPECT_LT(equal, frames * 9 / 10) << "each side has its own dither";
}

TEST_F(MpegDecoderTest, SmallCountsWantNothingAndMonoDeliversTwoBytesAFrame)
{
    Adapter stereo = MakeAdapter();
    ASSERT_EQ(stereo->Open(File("cbr.mp3").c_str(), nullptr), 1);
    uint8_t region[4000];
    for (uint32_t asked : {0u, 1u, 3u}) {
        uint32_t count = asked;
        EXPECT_EQ(stereo->Read(region, &count), 1) << asked;
        EXPECT_EQ(count, 0u);
    }
    Adapter mono = MakeAdapter();
    ASSERT_EQ(mono->Open(File("mono.mp3").c_str(), nullptr), 1);
    uint32_t count = 1;
    EXPECT_EQ(mono->Read(region, &count), 1);
    EXPECT_EQ(count, 0u);
    count = 4000;
    EXPECT_EQ(mono->Read(region, &count), 1);
    EXPECT_EQ(count, 4000u) << "2000 frames of 2 bytes";
}

// A source that cannot read again, like a network stream: no seek, no size, pieces of odd sizes.
TEST_F(MpegDecoderTest, AStreamThatCannotSeekBackLosesNothingToTheProbe)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(media::ReadFile(File("cbr.mp3")));
    auto position = std::make_shared<size_t>(0);
    auto closed = std::make_shared<int>(0);
    MpegSource source;
    source.local = false;
    source.read = [bytes, position](void* destination, uint32_t count, uint32_t* delivered) {
        // At most 3,000 bytes a call, and the end as a network stream gives it: result 0.
        size_t n = std::min<size_t>({count, 3000, bytes->size() - *position});
        std::memcpy(destination, bytes->data() + *position, n);
        *position += n;
        *delivered = static_cast<uint32_t>(n);
        return *position < bytes->size() ? 1 : 0;
    };
    source.close = [closed] { ++*closed; };
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->OpenSource(source), 1);
    EXPECT_EQ(adapter->Format()->totalSeconds, 0) << "no size, no Xing frame count";
    adapter->Seek(50, 100);  // ignored
    std::vector<int16_t> decoded = ReadAll(*adapter);
    mpegtest::Pcm reference = Reference("cbr.mp3");
    EXPECT_EQ(decoded.size(), reference.samples.size());
    EXPECT_LE(mpegtest::Compare(reference.samples, decoded).maxAbs, mpegtest::kDitherTolerance);
    EXPECT_EQ(adapter->Format()->totalSeconds, adapter->Position()) << "the length follows the played time";
    EXPECT_EQ(adapter->Position(), 3);
    adapter->Close();
    adapter->Close();
    EXPECT_EQ(*closed, 1);
}

TEST_F(MpegDecoderTest, ANetworkStreamShorterThanTheProbeStillPlays)
{
    // 0.5 s at 64 kbit/s is less than the probe's 8,192 bytes; the source ends with result 0.
    auto bytes = std::make_shared<std::vector<uint8_t>>(media::ReadFile(File("half64.mp3")));
    ASSERT_LT(bytes->size(), MpegDecoder::kProbeBytes);
    auto position = std::make_shared<size_t>(0);
    MpegSource source;
    source.local = false;
    source.read = [bytes, position](void* destination, uint32_t count, uint32_t* delivered) {
        size_t n = std::min<size_t>(count, bytes->size() - *position);
        std::memcpy(destination, bytes->data() + *position, n);
        *position += n;
        *delivered = static_cast<uint32_t>(n);
        return n == count ? 1 : 0;
    };
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->OpenSource(source), 1);
    EXPECT_EQ(ReadAll(*adapter).size(), Reference("half64.mp3").samples.size());
}

TEST_F(MpegDecoderTest, LengthFromTheXingFrameCountOrTheBitRate)
{
    mpegtest::Pcm vbrReference = Reference("vbr.mp3");
    Adapter vbr = MakeAdapter();
    ASSERT_EQ(vbr->Open(File("vbr.mp3").c_str(), nullptr), 1);
    const XingHeader& xing = vbr->Xing();
    ASSERT_EQ(xing.flags & (XingHeader::kFrames | XingHeader::kToc), XingHeader::kFrames | XingHeader::kToc);
    // lame counts the audio frames after its own; at 1,152 samples each.
    EXPECT_EQ(xing.frames, vbrReference.samples.size() / 2 / 1152 - 1);
    int32_t exact = static_cast<int32_t>(xing.frames * 1152 / 44100);
    EXPECT_EQ(vbr->Format()->totalSeconds, exact);
    ReadAll(*vbr);
    EXPECT_EQ(vbr->Format()->totalSeconds, exact) << "a Xing frame count is never replaced";

    // "Info" is not "Xing": the length comes from the bit rate, size × 8 ÷ bit rate.
    Adapter cbr = MakeAdapter();
    ASSERT_EQ(cbr->Open(File("cbr.mp3").c_str(), nullptr), 1);
    EXPECT_EQ(cbr->Xing().flags, 0);
    size_t cbrSize = media::ReadFile(File("cbr.mp3")).size();
    EXPECT_EQ(cbr->Format()->bitrateKbps, 128);
    EXPECT_EQ(cbr->Format()->totalSeconds, static_cast<int32_t>(cbrSize * 8 / 128000));

    // A Xing header too short for its table of contents is ignored; the second frame decides.
    Adapter shortXing = MakeAdapter();
    ASSERT_EQ(shortXing->Open(File("shortxing.mp3").c_str(), nullptr), 1);
    EXPECT_EQ(shortXing->Xing().flags, 0);
    int32_t probedKbps = shortXing->Format()->bitrateKbps;
    EXPECT_NE(probedKbps, 32) << "not the cut-down first frame";
    size_t size = media::ReadFile(File("shortxing.mp3")).size();
    EXPECT_EQ(shortXing->Format()->totalSeconds, static_cast<int32_t>(size * 8 / (probedKbps * 1000)));
    // After decoding, the average bit rate of the decoded frames gives the length.
    std::vector<uint8_t> region(44100 * 4);
    uint32_t count = static_cast<uint32_t>(region.size());
    ASSERT_EQ(shortXing->Read(region.data(), &count), 1);
    ReadAll(*shortXing);
    EXPECT_NEAR(shortXing->Format()->totalSeconds, 3, 1);
}

TEST(MpegLength, FromTheBitRateAndFromFrames)
{
    struct Case {
        unsigned long bitrate;
        uint32_t size;
        long milliseconds;
    };
    const Case cases[] = {
        {0, 100000, 0},          // free format
        {7, 100000, 0},          // below one byte a second
        {8, 100, 100000},        // one byte a second
        {15, 100, 100000},       // the bytes per second taken whole
        {128000, 16000, 1000},
        {128000, 48900, 3056},
        {320000, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mad_timer_count(LengthFromBitrate(c.bitrate, c.size), MAD_UNITS_MILLISECONDS), c.milliseconds)
            << c.bitrate << " " << c.size;
    }
    mad_timer_t frame;
    mad_timer_set(&frame, 0, 1152, 44100);
    EXPECT_EQ(mad_timer_count(LengthFromFrames(frame, 44100), MAD_UNITS_SECONDS), 1152);
    EXPECT_EQ(mad_timer_count(LengthFromFrames(frame, 0), MAD_UNITS_SECONDS), 0);
}

TEST(MpegXing, ParsesOnlyWhatFitsItsFlags)
{
    auto header = [](const char* tag, uint32_t flags, size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        std::memcpy(bytes.data(), tag, std::min<size_t>(4, size));
        for (int i = 0; i < 4 && 4 + i < static_cast<int>(size); ++i) {
            bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(flags >> (24 - 8 * i));
        }
        for (size_t i = 8; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(i);
        }
        return bytes;
    };
    struct Case {
        const char* tag;
        uint32_t flags;
        size_t size;  // bytes of ancillary data
        bool parsed;
    };
    const Case cases[] = {
        {"Xing", 0x0, 8, true},
        {"Xing", 0x0, 7, false},                   // not even the flags
        {"Info", 0x1, 12, false},                  // another tag
        {"Xing", 0x1, 12, true},                   // frames
        {"Xing", 0x1, 11, false},
        {"Xing", 0x3, 16, true},                   // frames, bytes
        {"Xing", 0x3, 15, false},
        {"Xing", 0x7, 116, true},                  // frames, bytes, table
        {"Xing", 0x7, 115, false},
        {"Xing", 0xF, 120, true},                  // and the scale
        {"Xing", 0xF, 119, false},
        {"Xing", 0x4, 108, true},                  // the table alone follows the flags
        {"Xing", 0x8, 11, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = header(c.tag, c.flags, c.size);
        XingHeader xing;
        xing.flags = 0x55;
        EXPECT_EQ(ParseXingBytes(bytes.data(), bytes.size(), &xing), c.parsed) << c.flags << " " << c.size;
        EXPECT_EQ(xing.flags, c.parsed ? static_cast<int32_t>(c.flags) : 0) << c.flags << " " << c.size;
    }
    std::vector<uint8_t> full = header("Xing", 0xF, 120);
    XingHeader xing;
    ASSERT_TRUE(ParseXingBytes(full.data(), full.size(), &xing));
    EXPECT_EQ(xing.frames, 0x08090A0Bu);
    EXPECT_EQ(xing.bytes, 0x0C0D0E0Fu);
    EXPECT_EQ(xing.toc[0], 16);
    EXPECT_EQ(xing.toc[99], 115);
    EXPECT_EQ(xing.scale, 0x74757677);
    std::vector<uint8_t> tableOnly = header("Xing", 0x4, 108);
    ASSERT_TRUE(ParseXingBytes(tableOnly.data(), tableOnly.size(), &xing));
    EXPECT_EQ(xing.toc[0], 8) << "fields not flagged take no room";
}

TEST(MpegTags, TrailingTagSizeCountsTheTagsThatFitBehindTheAudio)
{
    auto footer = [](uint32_t version, uint32_t size, uint32_t flags) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        for (uint32_t v : {version, size, 1u, flags}) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        b.resize(32, 0);
        return b;
    };
    std::vector<uint8_t> id3v1(128, 'x');
    std::memcpy(id3v1.data(), "TAG", 3);
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint8_t> audio(200, 0x55);
    const uint32_t kHeader = 0x80000000u;
    const uint32_t kIsHeader = 0x20000000u;
    std::vector<uint8_t> shortFooter = footer(2000, 500, 0);
    shortFooter.erase(shortFooter.begin());
    const std::vector<uint8_t> lyrics = Lyrics3Tag(300);
    const uint32_t lyricsSize = static_cast<uint32_t>(lyrics.size());
    std::vector<uint8_t> notANumber = lyrics;
    notANumber[notANumber.size() - 11] = 'x';
    std::vector<uint8_t> noBegin = lyrics;
    noBegin[0] = 'l';
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        uint32_t room;
        uint32_t size;
    };
    const Case cases[] = {
        {"none", audio, 1000, 0},
        {"ID3v1", join(audio, id3v1), 1000, 128},
        {"ID3v1 in too little room", join(audio, id3v1), 127, 0},
        {"APE without its header", join(audio, footer(2000, 500, 0)), 1000, 500},
        {"APE with its header", join(audio, footer(2000, 500, kHeader)), 1000, 532},
        {"APE version 1 has no header", join(audio, footer(1000, 500, kHeader)), 1000, 500},
        {"APE before ID3v1", join(join(audio, footer(2000, 500, kHeader)), id3v1), 1000, 660},
        {"APE reaching beyond the room", join(join(audio, footer(2000, 5000, 0)), id3v1), 1000, 128},
        {"APE that fills the room", join(audio, footer(2000, 968, kHeader)), 1000, 1000},
        {"an APE header is no footer", join(audio, footer(2000, 500, kHeader | kIsHeader)), 1000, 0},
        {"APE shorter than its footer", join(audio, footer(2000, 31, 0)), 1000, 0},
        {"APE last: no ID3v1 is looked for before it", join(join(audio, id3v1), footer(2000, 500, 0)), 1000, 500},
        {"too short for a footer", shortFooter, 1000, 0},
        {"Lyrics3v2 before ID3v1", join(join(audio, lyrics), id3v1), 1000, lyricsSize + 128},
        {"Lyrics3v2 last", join(audio, lyrics), 1000, lyricsSize},
        // An APE tag of no items: its footer alone.
        {"APE, Lyrics3v2, ID3v1", join(join(join(audio, footer(2000, 32, 0)), lyrics), id3v1), 1000,
         32 + lyricsSize + 128},
        {"Lyrics3v2, APE, ID3v1", join(join(join(audio, lyrics), footer(2000, 32, 0)), id3v1), 1000,
         lyricsSize + 32 + 128},
        {"Lyrics3v2 whose length is no number", join(join(audio, notANumber), id3v1), 1000, 128},
        {"Lyrics3v2 whose length misses its start", join(join(audio, noBegin), id3v1), 1000, 128},
        {"Lyrics3v2 reaching beyond the room", join(join(audio, lyrics), id3v1), lyricsSize + 127, 128},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrailingTagSize(c.tail.data(), c.tail.size(), c.room), c.size) << c.what;
    }
}

// Worked by hand from the conversion's steps; 1.0 is 2^28 and one output step 8,192.
TEST(MpegDither, FollowsTheWorkedTable)
{
    struct Row {
        mad_fixed_t in;
        int16_t out;
        // The state after the sample.
        mad_fixed_t e0, e1, e2;
        uint32_t random;
    };
    // From the zero state. s = in + e0 − e1 + e2; then e2 = e1, e1 = e0 ÷ 2; r = random ×
    // 1664525 + 1013904223; out = s + 4096 + (r & 8191) − (random & 8191), clipped, low 13 bits
    // cleared; e0 = s − out.
    //  1: s = 0;                      out = 0 + 4096 + 4959 − 0          = 9055 → 8192 (1)
    //  2: s = 0 − 8192 = −8192;        out = −8192 + 4096 + 2354 − 4959   = −6701 → −8192 (−1)
    //  3: s = 819200 + 0 + 4096;       out = 823296 + 4096 + 5865 − 2354  = 830903 → 827392 (101)
    //  4: s = 2^28 + 2^20 − 4096 − 0 − 4096 = 269475840; out = s + 4096 + 4916 − 5865 > 2^28 − 1:
    //     out = s = 268435455 → 268427264 (32767), e0 = 8191
    //  5: s = 2^28 − 8192 + 8191 + 2048 − 0 = 268437503; out = s + 4096 + 1283 − 4916 > 2^28 − 1:
    //     out = s = 268435455 → 268427264 (32767), e0 = 8191
    //  6: s = −2^28 − 2^20 + 8191 − 4095 − 2048; out = s + 4096 + 1670 − 1283 < −2^28:
    //     out = s = −2^28 (−32768), e0 = 0
    const Row rows[] = {
        {0, 1, -8192, 0, 0, 0x3C6EF35Fu},
        {0, -1, 0, -4096, 0, 0x47502932u},
        {8192 * 100, 101, -4096, 0, -4096, 0xD1CCF6E9u},
        {MAD_F_ONE + (1 << 20), 32767, 8191, -2048, 0, 0xAAF95334u},
        {MAD_F_ONE - 8192, 32767, 8191, 4095, -2048, 0x6252E503u},
        {-MAD_F_ONE - (1 << 20), -32768, 0, 4095, 4095, 0x9F2EC686u},
    };
    DitherState d;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(DitherSample(row.in, &d), row.out) << "row " << i + 1;
        EXPECT_EQ(d.errors[0], row.e0) << "row " << i + 1;
        EXPECT_EQ(d.errors[1], row.e1) << "row " << i + 1;
        EXPECT_EQ(d.errors[2], row.e2) << "row " << i + 1;
        EXPECT_EQ(d.random, row.random) << "row " << i + 1;
    }
}

TEST(MpegSeekTable, InterpolatesBetweenEntriesAndTowardTheEnd)
{
    uint8_t toc[100];
    for (int i = 0; i < 100; ++i) {
        toc[i] = static_cast<uint8_t>(i * 2 + (i > 50 ? 40 : 0));  // 0, 2, ..., 100, 142, ..., 238
    }
    struct Case {
        double f;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {0.25, 50 / 256.0},
        {0.505, (100 + (142 - 100) * 0.5) / 256.0},  // between entries 50 and 51
        {0.99, 238 / 256.0},                         // entry 99 itself
        {0.995, (238 + (256 - 238) * 0.5) / 256.0},  // between entry 99 and 256
        {1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TocFraction(c.f, toc), c.expected, 1e-9) << c.f;
    }
}

TEST_F(MpegDecoderTest, SeekRestartsLandsAndEnds)
{
    mpegtest::Pcm reference = Reference("cbr.mp3");
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->Open(File("cbr.mp3").c_str(), nullptr), 1);
    std::vector<uint8_t> region(44100 * 4);
    uint32_t count = static_cast<uint32_t>(region.size());
    ASSERT_EQ(adapter->Read(region.data(), &count), 1);
    ASSERT_EQ(adapter->Position(), 1);

    // 0 (and below, held to 0): from byte 0 with the time at 0, nothing primed.
    for (int32_t position : {0, -20}) {
        adapter->Seek(position, 100);
        EXPECT_EQ(adapter->Position(), 0);
        std::vector<int16_t> again = ReadAll(*adapter);
        EXPECT_EQ(again.size(), reference.samples.size()) << position;
        EXPECT_LE(mpegtest::Compare(reference.samples, again).maxAbs, mpegtest::kDitherTolerance);
    }

    // 50: the source moves to half the bytes; libmad takes up the next whole frame there and
    // skips those whose bit reservoir begins before it; two frames prime. The sound then goes on
    // as a continuous decode from the frame a fresh decoder reaches third from that byte.
    adapter->Seek(50, 100);
    std::vector<uint8_t> bytes = media::ReadFile(File("cbr.mp3"));
    double size = static_cast<double>(bytes.size());
    size_t expected = mpegtest::ThirdDecodedFrameFrom(bytes, bytes.size() / 2);
    count = 4 * 4 * 1152;
    ASSERT_EQ(adapter->Read(region.data(), &count), 1);
    std::vector<int16_t> after(count / 2);
    std::memcpy(after.data(), region.data(), count);
    // Found within the dither's reach: the priming frames leave the synthesis as a continuous
    // decode leaves it.
    long found = mpegtest::FindWithin(reference.samples, after, mpegtest::kDitherTolerance);
    EXPECT_EQ(found, static_cast<long>(expected * 1152 * 2));
    EXPECT_LT(expected, 70u) << "about the middle of 117 frames";
    // The time follows the linear fraction and the two priming frames.
    EXPECT_EQ(adapter->Position(), static_cast<int32_t>(size * 8 / 128000 / 2 + 2 * 1152 / 44100.0));
}

TEST_F(MpegDecoderTest, SeekToTheEndWithATableOfContentsEndsTheMedium)
{
    for (int32_t position : {100, 150}) {
        Adapter adapter = MakeAdapter();
        ASSERT_EQ(adapter->Open(File("vbr.mp3").c_str(), nullptr), 1);
        ASSERT_NE(adapter->Xing().flags & XingHeader::kToc, 0);
        adapter->Seek(position, 100);
        EXPECT_EQ(adapter->Position(), adapter->Format()->totalSeconds);
        uint8_t region[4096];
        uint32_t count = sizeof region;
        EXPECT_EQ(adapter->Read(region, &count), 0) << position;
        EXPECT_EQ(count, 0u);
    }
}

// A VBR file is sought by its frames, not by the table of contents: the sound goes on from the
// frame of the time asked, and the time told is that frame's.
TEST_F(MpegDecoderTest, SeekTo99PercentLandsOnTheFrameOfItsTime)
{
    std::vector<uint8_t> bytes = media::ReadFile(File("long.mp3"));
    mpegtest::Pcm reference = mpegtest::DecodeReference(bytes);
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->Open(File("long.mp3").c_str(), nullptr), 1);
    ASSERT_NE(adapter->Xing().flags & XingHeader::kToc, 0);
    uint32_t frames = adapter->Xing().frames;
    adapter->Seek(99, 100);
    std::vector<int16_t> tail = ReadAll(*adapter);
    ASSERT_EQ(tail.size() % (2 * 1152), 0u);
    size_t totalFrames = reference.samples.size() / 2 / 1152;
    size_t landed = totalFrames - tail.size() / 2 / 1152;
    EXPECT_LE(std::abs(static_cast<double>(landed) - 0.99 * frames), 0.5) << "the frame nearest the time";
    EXPECT_LE(mpegtest::Compare(tail, reference.samples, landed * 2 * 1152).maxAbs, mpegtest::kDitherTolerance);
    EXPECT_EQ(adapter->Format()->totalSeconds, static_cast<int32_t>(frames * 1152 / 44100));
}

// Loud noise and a quiet sweep by turns, each half a second: the bit rate swings within every
// hundredth of a long file, between which the Xing table of contents can only interpolate.
std::vector<int16_t> Swings(uint32_t rate, double seconds)
{
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
    uint32_t x = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        x = x * 1664525u + 1013904223u;
        double v = static_cast<int>(t * 2) % 2 == 0 ? (static_cast<double>(x >> 16) / 32768.0 - 1) * 0.5
                                                  : 0.05 * std::sin(2 * pi * (200 + 100 * t) * t);
        samples[i] = static_cast<int16_t>(std::lround(v * 32767));
    }
    return samples;
}

// A 4-minute VBR file, its Xing table of contents as lame writes it: a seek lands on the frame
// nearest the time asked (within 0.1 s, where the table puts it seconds off) and tells that
// frame's time; the open reads no more of the file for it.
TEST_F(MpegDecoderTest, ALongVbrFileIsSoughtToTheFrameOfItsTime)
{
    ASSERT_TRUE(media::WriteWav16(File("swings.wav"), 44100, 1, Swings(44100, 30.0)));
    ASSERT_TRUE(media::Encode("lame --quiet -V 2 -m m {in} {out}", File("swings.wav"), File("swings.mp3")));
    ASSERT_TRUE(mpegtest::RepeatVbr(File("swings.mp3"), File("fourminutes.mp3"), 8));
    auto bytes = std::make_shared<std::vector<uint8_t>>(media::ReadFile(File("fourminutes.mp3")));
    std::vector<size_t> frames = mpegtest::FrameOffsets(*bytes);
    auto position = std::make_shared<size_t>(0);
    auto served = std::make_shared<size_t>(0);
    MpegSource source;
    source.read = [bytes, position, served](void* destination, uint32_t count, uint32_t* delivered) {
        size_t n = std::min<size_t>(count, bytes->size() - std::min(*position, bytes->size()));
        std::memcpy(destination, bytes->data() + *position, n);
        *position += n;
        *served += n;
        *delivered = static_cast<uint32_t>(n);
        return 1;
    };
    source.seek = [position](int32_t offset) { *position = static_cast<size_t>(offset); };
    source.size = [bytes] { return static_cast<uint32_t>(bytes->size()); };
    Adapter adapter = MakeAdapter();
    ASSERT_EQ(adapter->OpenSource(source), 1);
    EXPECT_LT(*served, 65536u) << "the open walks no frames";
    uint32_t audioFrames = adapter->Xing().frames;
    ASSERT_EQ(audioFrames + 1, frames.size());
    const double length = audioFrames * 1152 / 44100.0;
    EXPECT_EQ(adapter->Format()->totalSeconds, static_cast<int32_t>(length));
    for (int32_t percent : {7, 50, 99}) {
        SCOPED_TRACE(percent);
        adapter->Seek(percent, 100);
        int32_t told = adapter->Position();
        std::vector<uint8_t> region(8 * 1152 * 2);
        uint32_t count = static_cast<uint32_t>(region.size());
        ASSERT_EQ(adapter->Read(region.data(), &count), 1);
        std::vector<int16_t> after(count / 2);
        std::memcpy(after.data(), region.data(), count);
        // Which frame the sound goes on from: the one whose decode (primed by the 30 before) it is.
        long landed = -1;
        double target = length * percent / 100;
        auto nearest = static_cast<size_t>(target * 44100 / 1152);
        for (size_t f = nearest - 3; f <= nearest + 3 && landed < 0; ++f) {
            std::vector<uint8_t> piece(bytes->begin() + static_cast<long>(frames[f - 30]),
                                       bytes->begin() + static_cast<long>(frames[f + 10]));
            mpegtest::Pcm from = mpegtest::DecodeReference(piece, frames[f] - frames[f - 30]);
            from.samples.resize(after.size());
            if (mpegtest::Compare(from.samples, after).maxAbs <= mpegtest::kDitherTolerance) {
                landed = static_cast<long>(f);
            }
        }
        ASSERT_GE(landed, 0) << "not near the time asked";
        double heard = landed * 1152 / 44100.0;
        EXPECT_NEAR(heard, target, 0.1);
        EXPECT_EQ(told, static_cast<int32_t>(heard)) << "the time told is the one heard";
    }
}

// ID3v2 (a header and body), as a tagger writes it before the audio: the body is padding, or
// bytes as random as a compressed picture's, where false frame headers abound.
std::vector<uint8_t> Id3v2Tag(uint32_t body, bool picture)
{
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0}) {
        tag.push_back(static_cast<uint8_t>((body >> shift) & 0x7F));
    }
    uint32_t x = 2024;
    for (uint32_t i = 0; i < body; ++i) {
        x = x * 1664525u + 1013904223u;
        tag.push_back(picture ? static_cast<uint8_t>(x >> 24) : 0);
    }
    return tag;
}

// ID3v1: "TAG" and 125 bytes of text fields.
std::vector<uint8_t> Id3v1Tag()
{
    std::vector<uint8_t> tag(128, ' ');
    std::memcpy(tag.data(), "TAGA title", 10);
    return tag;
}

// APEv2: one binary item (a picture of itemBytes) and the footer, with the header in front when
// asked.
std::vector<uint8_t> ApeTag(uint32_t itemBytes, bool header)
{
    auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    const char key[] = "Cover Art (Front)";
    std::vector<uint8_t> item;
    put32(item, itemBytes);
    put32(item, 2);  // binary
    item.insert(item.end(), key, key + sizeof key);
    item.resize(item.size() + itemBytes, 'p');
    auto block = [&](bool isHeader) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        put32(b, 2000);
        put32(b, static_cast<uint32_t>(item.size() + 32));
        put32(b, 1);
        put32(b, (header ? 0x80000000u : 0u) | (isHeader ? 0x20000000u : 0u));
        b.resize(32, 0);
        return b;
    };
    std::vector<uint8_t> tag = header ? block(true) : std::vector<uint8_t>{};
    tag.insert(tag.end(), item.begin(), item.end());
    std::vector<uint8_t> footer = block(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

// What a listener sees of a file: its length, where Seek(50) goes on in the sound (as an offset
// into the reference decode) with the time it shows, the length once played, and what Seek(0)
// and Seek(100) then give.
struct Seen {
    int32_t sampleRate = 0;
    int32_t total = 0;
    int32_t positionAt50 = 0;
    long foundAt50 = -1;
    int32_t totalPlayed = 0;
    size_t samplesFrom0 = 0;
    uint32_t bytesAfter100 = 1;
};

Seen Watch(const std::string& path, const std::vector<int16_t>& reference)
{
    Seen seen;
    Adapter adapter = MakeAdapter();
    EXPECT_EQ(adapter->Open(path.c_str(), nullptr), 1);
    seen.sampleRate = adapter->Format()->sampleRate;
    seen.total = adapter->Format()->totalSeconds;
    adapter->Seek(50, 100);
    seen.positionAt50 = adapter->Position();
    std::vector<uint8_t> region(4 * 4 * 1152);
    uint32_t count = static_cast<uint32_t>(region.size());
    EXPECT_EQ(adapter->Read(region.data(), &count), 1);
    std::vector<int16_t> after(count / 2);
    std::memcpy(after.data(), region.data(), count);
    seen.foundAt50 = mpegtest::FindWithin(reference, after, mpegtest::kDitherTolerance);
    ReadAll(*adapter);
    seen.totalPlayed = adapter->Format()->totalSeconds;
    adapter->Seek(0, 100);
    EXPECT_EQ(adapter->Position(), 0);
    seen.samplesFrom0 = ReadAll(*adapter).size();
    adapter->Seek(100, 100);
    count = static_cast<uint32_t>(region.size());
    adapter->Read(region.data(), &count);
    seen.bytesAfter100 = count;
    return seen;
}

// Tags before and after the audio are not sound: the length counts the audio bytes alone and a
// seek lands inside the audio where the untagged file's seek lands, by the bit rate or by the
// table of contents.
TEST_F(MpegDecoderTest, TagsAroundTheAudioCountNeitherInTheLengthNorInASeek)
{
    struct Case {
        const char* file;
        int id3v2Tags;  // at the front, one after the other
        uint32_t id3v2Body;
        bool picture;
        bool ape;            // a 100 KB picture in an APE tag (with its header) at the end
        bool apeHeader;
        uint32_t lyrics;  // bytes of lyrics in a Lyrics3v2 tag after the APE tag
        bool id3v1;
    };
    const Case cases[] = {
        {"cbr.mp3", 1, 1100000, false, false, false, 0, false},  // as long as a cover picture
        {"cbr.mp3", 1, 1100000, true, false, false, 0, false},   // a picture: not decoded
        {"cbr.mp3", 1, 65536, false, false, false, 0, true},     // padding, and ID3v1 at the end
        {"cbr.mp3", 2, 65536, true, false, false, 0, false},     // a new tag written before the old
        {"cbr.mp3", 0, 0, false, true, true, 0, true},           // APE before ID3v1, as taggers write them
        {"cbr.mp3", 1, 4000, false, true, false, 0, false},      // APE without its header, last in the file
        {"cbr.mp3", 0, 0, false, false, false, 12000, true},     // Lyrics3v2 before ID3v1
        {"cbr.mp3", 1, 65536, true, true, true, 12000, true},    // all four
        {"vbr.mp3", 1, 1100000, true, false, false, 0, true},    // seeks by the frames
        {"vbr.mp3", 0, 0, false, true, true, 0, false},
        {"vbr.mp3", 1, 65536, true, true, true, 30000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " front " + std::to_string(c.id3v2Tags) + " x " +
                     std::to_string(c.id3v2Body) + (c.picture ? " picture" : "") +
                     (c.ape ? " ape" : "") +
                     (c.apeHeader ? "+header" : "") + (c.lyrics != 0 ? " lyrics3" : "") +
                     (c.id3v1 ? " id3v1" : ""));
        std::vector<int16_t> reference = Reference(c.file).samples;
        std::vector<uint8_t> audio = media::ReadFile(File(c.file));
        std::vector<uint8_t> tagged;
        for (int i = 0; i < c.id3v2Tags; ++i) {
            std::vector<uint8_t> tag = Id3v2Tag(c.id3v2Body, c.picture);
            tagged.insert(tagged.end(), tag.begin(), tag.end());
        }
        tagged.insert(tagged.end(), audio.begin(), audio.end());
        if (c.ape) {
            std::vector<uint8_t> ape = ApeTag(100000, c.apeHeader);
            tagged.insert(tagged.end(), ape.begin(), ape.end());
        }
        if (c.lyrics != 0) {
            std::vector<uint8_t> lyrics = Lyrics3Tag(c.lyrics);
            tagged.insert(tagged.end(), lyrics.begin(), lyrics.end());
        }
        if (c.id3v1) {
            std::vector<uint8_t> id3v1 = Id3v1Tag();
            tagged.insert(tagged.end(), id3v1.begin(), id3v1.end());
        }
        ASSERT_TRUE(media::WriteFile(File("tagged.mp3"), tagged));

        Seen plain = Watch(File(c.file), reference);
        Seen seen = Watch(File("tagged.mp3"), reference);
        ASSERT_GT(plain.foundAt50, static_cast<long>(reference.size() / 4)) << "the untagged file goes on mid-way";
        EXPECT_EQ(seen.sampleRate, plain.sampleRate);
        EXPECT_EQ(seen.total, plain.total);
        EXPECT_EQ(seen.foundAt50, plain.foundAt50);
        EXPECT_EQ(seen.positionAt50, plain.positionAt50);
        EXPECT_EQ(seen.totalPlayed, plain.totalPlayed);
        EXPECT_EQ(seen.samplesFrom0, reference.size()) << "Seek(0) plays the audio whole";
        EXPECT_EQ(seen.bytesAfter100, 0u) << "Seek(100) ends the medium";
    }
}

// libmad decodes a frame only with MAD_BUFFER_GUARD bytes behind it, so a lone frame opens only
// when the probe, like the refill, puts the guard behind the end of the source.
TEST_F(MpegDecoderTest, AMediumOfOneFrameOpensAndPlays)
{
    std::vector<uint8_t> layer3 = media::ReadFile(File("part1.mp3"));  // no Info frame before the audio
    std::vector<size_t> offsets = mpegtest::FrameOffsets(layer3);
    ASSERT_GT(offsets.size(), 2u);
    layer3.resize(offsets[1]);
    ASSERT_TRUE(media::WriteFile(File("oneframe.mp3"), layer3));
    ASSERT_TRUE(mpegtest::WriteLayer1(File("oneframe.mp1"), 1));
    const struct {
        const char* name;
        size_t samples;
    } files[] = {{"oneframe.mp3", 2 * 1152}, {"oneframe.mp1", 2 * 384}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::vector<uint8_t> bytes = media::ReadFile(File(file.name));
        mpegtest::Pcm reference = mpegtest::DecodeReference(bytes);
        ASSERT_EQ(reference.samples.size(), file.samples);
        // The file; a stream whose last read brings the frame with the end (result 0); one that
        // brings the frame and then the end alone.
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(how);
            Adapter adapter = MakeAdapter();
            if (how == 0) {
                ASSERT_EQ(adapter->Open(File(file.name).c_str(), nullptr), 1);
            } else {
                auto position = std::make_shared<size_t>(0);
                MpegSource source;
                source.local = false;
                source.read = [bytes, position, how](void* destination, uint32_t count, uint32_t* delivered) {
                    size_t n = std::min<size_t>(count, bytes.size() - *position);
                    std::memcpy(destination, bytes.data() + *position, n);
                    *position += n;
                    *delivered = static_cast<uint32_t>(n);
                    return how == 1 ? 0 : (n > 0 ? 1 : 0);
                };
                ASSERT_EQ(adapter->OpenSource(source), 1);
            }
            EXPECT_EQ(adapter->Format()->sampleRate, 44100);
            std::vector<int16_t> decoded = ReadAll(*adapter);
            EXPECT_EQ(decoded.size(), reference.samples.size());
            EXPECT_LE(mpegtest::Compare(reference.samples, decoded).maxAbs, mpegtest::kDitherTolerance);
        }
    }
}

// A local name may stand for a source without end (a device behind a link) or a huge file that
// holds no MPEG audio, or no more of it: the search for a frame gives up after a bounded stretch,
// as it does on a network stream, instead of reading on at full speed.
TEST_F(MpegDecoderTest, ALocalSourceWithoutFramesIsGivenUp)
{
    constexpr uint64_t kCap = 256ull << 20;  // the source ends here, so an unbounded search ends too
    std::vector<uint8_t> mp3 = media::ReadFile(File("cbr.mp3"));
    struct Case {
        const char* what;
        std::vector<uint8_t> prefix;  // then zeros
        uint32_t size;                // what the source reports: 0 as a device does
        bool opens;
    };
    std::vector<uint8_t> hugeTag = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};  // 256 MB claimed
    const Case cases[] = {
        {"zeros", {}, 0, false},
        {"zeros as a huge file", {}, 0xFFFFFFFFu, false},
        {"zeros behind a tag that claims more than there is", hugeTag, 0, false},
        {"audio, then zeros", mp3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto position = std::make_shared<uint64_t>(0);
        auto served = std::make_shared<uint64_t>(0);  // by all reads, seeks or not
        MpegSource source;
        source.local = true;
        std::vector<uint8_t> prefix = c.prefix;
        source.read = [prefix, position, served](void* destination, uint32_t count, uint32_t* delivered) {
            auto* out = static_cast<uint8_t*>(destination);
            uint32_t n = 0;
            for (; n < count && *position < kCap; ++n, ++*position) {
                out[n] = *position < prefix.size() ? prefix[*position] : 0;
            }
            *served += n;
            *delivered = n;
            return 1;
        };
        source.seek = [position](int32_t offset) { *position = static_cast<uint32_t>(offset); };
        uint32_t size = c.size;
        source.size = [size] { return size; };
        Adapter adapter = MakeAdapter();
        ASSERT_EQ(adapter->OpenSource(source), c.opens ? 1 : 0);
        if (c.opens) {
            std::vector<int16_t> decoded = ReadAll(*adapter);
            EXPECT_EQ(decoded.size(), Reference("cbr.mp3").samples.size());
        }
        // The limit, with the reads on either side of it, the probe and the audio before it: a
        // tag's claim is not believed.
        EXPECT_LE(*served, MpegDecoder::kMaxLocalBytesWithoutFrame + 2 * MpegDecoder::kInputBytes +
                               MpegDecoder::kProbeBytes + c.prefix.size());
    }
}

// Bytes as random as a broken download's, from a seed.
std::vector<uint8_t> Junk(size_t size, uint32_t seed)
{
    std::vector<uint8_t> junk(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : junk) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return junk;
}

// Junk before the audio (a broken download, a foreign header) and after it holds what libmad
// takes for frame headers, the sync word followed by one more: a frame counts only when the
// header right behind it is of the same stream. The audio is played whole, at its own rate, with
// its own length, and nothing of the junk is; junk alone is given up after a bounded search.
TEST_F(MpegDecoderTest, JunkAroundTheAudioIsNeitherPlayedNorCounted)
{
    std::vector<uint8_t> mp3 = media::ReadFile(File("cbr.mp3"));
    mpegtest::Pcm reference = Reference("cbr.mp3");
    Adapter plain = MakeAdapter();
    ASSERT_EQ(plain->Open(File("cbr.mp3").c_str(), nullptr), 1);
    const int32_t length = plain->Format()->totalSeconds;
    for (uint32_t seed = 1; seed <= 28; ++seed) {
        bool before = seed <= 12;
        SCOPED_TRACE((before ? "junk before, seed " : "junk after, seed ") + std::to_string(seed));
        std::vector<uint8_t> file = Junk(1 << 20, seed);
        file.insert(before ? file.end() : file.begin(), mp3.begin(), mp3.end());
        ASSERT_TRUE(media::WriteFile(File("junk.mp3"), file));
        Adapter adapter = MakeAdapter();
        ASSERT_EQ(adapter->Open(File("junk.mp3").c_str(), nullptr), 1);
        EXPECT_EQ(adapter->Format()->sampleRate, 44100);
        EXPECT_EQ(adapter->Format()->stereo, 1);
        if (before) {
            EXPECT_EQ(adapter->Format()->totalSeconds, length);
        }
        std::vector<int16_t> decoded = ReadAll(*adapter);
        EXPECT_EQ(decoded.size(), reference.samples.size());
        EXPECT_LE(mpegtest::Compare(reference.samples, decoded).maxAbs, mpegtest::kDitherTolerance);
    }
    ASSERT_TRUE(media::WriteFile(File("junk.mp3"), Junk(MpegDecoder::kMaxLocalBytesWithoutFrame + (1 << 20), 99)));
    EXPECT_EQ(MakeAdapter()->Open(File("junk.mp3").c_str(), nullptr), 0) << "no audio in 17 MB";
}

TEST_F(MpegDecoderTest, BadInputIsRefusedOrEndsCleanly)
{
    for (const char* name : {"text.txt", "empty.mp3", "missing.mp3"}) {
        Adapter adapter = MakeAdapter();
        EXPECT_EQ(adapter->Open(File(name).c_str(), nullptr), 0) << name;
        uint8_t region[64];
        uint32_t count = sizeof region;
        EXPECT_EQ(adapter->Read(region, &count), 0) << "closed after a failed open";
        EXPECT_EQ(count, 0u);
        adapter->Seek(50, 100);
        adapter->Close();
    }
    EXPECT_EQ(MakeAdapter()->Open("http:", nullptr), 0);
    // Noise: whatever libmad makes of it, the adapter ends without fault.
    std::vector<uint8_t> noise(200000);
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    ASSERT_TRUE(media::WriteFile(File("noise.bin"), noise));
    Adapter adapter = MakeAdapter();
    if (adapter->Open(File("noise.bin").c_str(), nullptr) == 1) {
        ReadAll(*adapter);
        adapter->Seek(50, 100);
        ReadAll(*adapter);
    }
    // An adapter is reused: a good file opens after a bad one, and a second open closes the first.
    ASSERT_EQ(adapter->Open(File("text.txt").c_str(), nullptr), 0);
    ASSERT_EQ(adapter->Open(File("mono.mp3").c_str(), nullptr), 1);
    ASSERT_EQ(adapter->Open(File("cbr.mp3").c_str(), nullptr), 1);
    EXPECT_EQ(adapter->Format()->stereo, 1);
    EXPECT_EQ(ReadAll(*adapter).size(), Reference("cbr.mp3").samples.size());
}

}  // namespace
