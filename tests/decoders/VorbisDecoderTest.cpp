// The Ogg Vorbis adapter on real files from oggenc, checked against the test's own vorbisfile
// decode of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders/VorbisDecoder.h"
#include "decoders/OggMedia.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

constexpr uint32_t kStereoFrame = 4;

// Encoded once for the whole suite.
struct Fixtures {
    media::TempDir dir;
    std::string stereo, mono, rate48, three, chained, text, empty, half, truncated, damaged, minute,
        headersOnly;
};

Fixtures* g_files = nullptr;

// The test's own decode: every byte ov_read hands out, skipping what it reports as damaged.
std::vector<uint8_t> DecodeAll(const std::string& path, int* failures = nullptr)
{
    std::vector<uint8_t> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0) {
        return out;
    }
    char chunk[4096];
    int section = 0;
    int failed = 0;
    for (int inARow = 0; inARow < 1000;) {
        long got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            ++failed;
            ++inARow;
            continue;
        }
        inARow = 0;
        out.insert(out.end(), chunk, chunk + got);
    }
    ov_clear(&vf);
    if (failures != nullptr) {
        *failures = failed;
    }
    return out;
}

// The same file decoded from a sample on, as far as count bytes.
std::vector<uint8_t> DecodeFrom(const std::string& path, ogg_int64_t sample, size_t count)
{
    std::vector<uint8_t> out(count);
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0) {
        return {};
    }
    EXPECT_EQ(ov_pcm_seek(&vf, sample), 0);
    EXPECT_EQ(ov_pcm_tell(&vf), sample);
    size_t have = 0;
    int section = 0;
    while (have < count) {
        long got = ov_read(&vf, reinterpret_cast<char*>(out.data() + have), static_cast<int>(count - have), 0, 2, 1, &section);
        if (got <= 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    ov_clear(&vf);
    out.resize(have);
    return out;
}

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

class Adapter {
public:
    VorbisDecoder* operator->() const { return decoder_.get(); }

    // Reads the rest of the medium in regions of the given size, as the output's pump does.
    std::vector<uint8_t> ReadAll(uint32_t region)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(region);
        for (;;) {
            uint32_t count = region;
            int32_t more = decoder_->Read(buffer.data(), &count);
            EXPECT_LE(count, region);
            if (more != 0) {
                EXPECT_EQ(count, region) << "a Read that goes on fills its whole region";
            }
            out.insert(out.end(), buffer.begin(), buffer.begin() + count);
            if (more == 0) {
                return out;
            }
        }
    }

private:
    std::unique_ptr<VorbisDecoder> decoder_ = std::make_unique<VorbisDecoder>();
};

class VorbisDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_files = new Fixtures;
        Fixtures& f = *g_files;
        const std::string& d = f.dir.path();
        f.stereo = d + "/stereo.ogg";
        f.mono = d + "/mono.ogg";
        f.rate48 = d + "/rate48.ogg";
        f.three = d + "/three.ogg";
        f.chained = d + "/chained.ogg";
        f.text = d + "/text.ogg";
        f.empty = d + "/empty.ogg";
        f.half = d + "/half.ogg";
        f.truncated = d + "/truncated.ogg";
        f.damaged = d + "/damaged.ogg";
        f.minute = d + "/minute.ogg";
        ASSERT_TRUE(media::EncodeOgg(f.stereo, 44100, 2, 2.7, 1));
        ASSERT_TRUE(media::EncodeOgg(f.mono, 44100, 1, 2.7, 2));
        ASSERT_TRUE(media::EncodeOgg(f.rate48, 48000, 2, 1.2, 3));
        ASSERT_TRUE(media::EncodeOgg(f.three, 44100, 3, 0.5, 4));
        ASSERT_TRUE(media::EncodeOgg(f.half, 44100, 2, 0.5, 5));
        ASSERT_TRUE(media::EncodeOgg(f.minute, 44100, 1, 60.0, 6));
        ASSERT_TRUE(media::ChainOgg(f.half, f.mono, f.chained));
        std::string line = "This is a line of plain text, not an Ogg Vorbis stream.\n";
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += line;
        }
        ASSERT_TRUE(media::WriteFile(f.text, std::vector<uint8_t>(text.begin(), text.end())));
        ASSERT_TRUE(media::WriteFile(f.empty, {}));
        std::vector<uint8_t> whole = media::ReadFile(f.stereo);
        ASSERT_GT(whole.size(), 10000u);
        ASSERT_TRUE(media::WriteFile(f.truncated, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)));
        std::vector<uint8_t> damaged = whole;
        for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 3000; ++i) {
            damaged[i] = static_cast<uint8_t>(i * 7919 >> 3);
        }
        ASSERT_TRUE(media::WriteFile(f.damaged, damaged));
        // Cut before the first page that carries sound: the first with a granule position.
        f.headersOnly = d + "/headers-only.ogg";
        size_t cut = 0;
        for (size_t i = 0; i + 14 <= whole.size() && cut == 0; ++i) {
            if (std::memcmp(&whole[i], "OggS", 4) == 0 &&
                std::any_of(&whole[i + 6], &whole[i + 14], [](uint8_t b) { return b != 0; })) {
                cut = i;
            }
        }
        ASSERT_GT(cut, 0u);
        ASSERT_TRUE(media::WriteFile(f.headersOnly, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
    }

    static void TearDownTestSuite()
    {
        delete g_files;
        g_files = nullptr;
    }

    const Fixtures& files = *g_files;
};

}  // namespace

TEST_F(VorbisDecoderTest, FormatDescribesEachFile)
{
    struct Case {
        std::string path;
        int32_t totalSeconds, sampleRate, stereo;
    } cases[] = {
        {files.stereo, 2, 44100, 1},
        {files.mono, 2, 44100, 0},
        {files.rate48, 1, 48000, 1},
        {files.half, 0, 44100, 1},
        {files.minute, 60, 44100, 0},
    };
    Adapter adapter;
    for (const Case& c : cases) {
        ASSERT_EQ(adapter->Open(c.path.c_str(), nullptr), 1) << c.path;
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(c.path.c_str(), &vf), 0);
        int32_t kbps = static_cast<int32_t>(ov_bitrate(&vf, -1) / 1000);
        ov_clear(&vf);
        const AudioFormat* format = adapter->Format();
        EXPECT_EQ(format->totalSeconds, c.totalSeconds) << c.path;
        EXPECT_EQ(format->sampleRate, c.sampleRate) << c.path;
        EXPECT_EQ(format->stereo, c.stereo) << c.path;
        EXPECT_EQ(format->sixteenBit, 1) << c.path;
        EXPECT_EQ(format->bitrateKbps, kbps) << c.path;
        if (c.totalSeconds > 0) {
            EXPECT_GT(format->bitrateKbps, 0) << c.path;
        }
    }
}

TEST_F(VorbisDecoderTest, OutputEqualsAnIndependentDecode)
{
    struct Case {
        std::string path;
        uint32_t region;
    } cases[] = {
        {files.stereo, 65536},
        {files.stereo, kStereoFrame * 3001},
        {files.mono, 2 * 3001},
        {files.mono, 262144},
        {files.rate48, 65536},
        {files.truncated, 16384},  // ends where the file was cut
        {files.damaged, 16384},    // vorbisfile reports the damage and goes on past it
    };
    for (const Case& c : cases) {
        int failures = 0;
        std::vector<uint8_t> expected = DecodeAll(c.path, &failures);
        ASSERT_FALSE(expected.empty()) << c.path;
        if (c.path == files.damaged) {
            EXPECT_GT(failures, 0) << "the damage is reported by ov_read";
        }
        Adapter adapter;
        ASSERT_EQ(adapter->Open(c.path.c_str(), nullptr), 1) << c.path;
        std::vector<uint8_t> got = adapter.ReadAll(c.region);
        EXPECT_EQ(got.size(), expected.size()) << c.path << " region " << c.region;
        EXPECT_TRUE(got == expected) << c.path << " region " << c.region;
    }
    EXPECT_LT(DecodeAll(files.truncated).size(), DecodeAll(files.stereo).size());
}

TEST_F(VorbisDecoderTest, ReadThatMeetsTheEndReportsWhatItWrote)
{
    Adapter adapter;
    ASSERT_EQ(adapter->Open(files.half.c_str(), nullptr), 1);
    // One region of about 1.5 s, larger than the whole 0.5 s file.
    std::vector<uint8_t> region(264600);
    uint32_t count = static_cast<uint32_t>(region.size());
    EXPECT_EQ(adapter->Read(region.data(), &count), 0);
    EXPECT_EQ(count, 22050u * kStereoFrame);
    region.resize(count);
    EXPECT_TRUE(region == DecodeAll(files.half));
    count = 4096;
    EXPECT_EQ(adapter->Read(region.data(), &count), 0) << "the end stays the end";
    EXPECT_EQ(count, 0u);
}

TEST_F(VorbisDecoderTest, ReadThatVorbisfileCannotServeEndsTheMedium)
{
    // Room for 1000 frames and half of one: ov_read refuses the half frame every time.
    Adapter adapter;
    ASSERT_EQ(adapter->Open(files.stereo.c_str(), nullptr), 1);
    std::vector<uint8_t> region(1000 * kStereoFrame + 2);
    uint32_t count = static_cast<uint32_t>(region.size());
    EXPECT_EQ(adapter->Read(region.data(), &count), 0);
    EXPECT_EQ(count, 1000 * kStereoFrame);
    std::vector<uint8_t> expected = DecodeAll(files.stereo);
    expected.resize(count);
    region.resize(count);
    EXPECT_TRUE(region == expected);
}

TEST_F(VorbisDecoderTest, SeekMovesToTheFractionOfTheSamples)
{
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(files.minute.c_str(), &vf), 0);
    ASSERT_EQ(ov_pcm_total(&vf, -1), 44100 * 60);
    ov_clear(&vf);

    const size_t block = 8192;
    Adapter adapter;
    ASSERT_EQ(adapter->Open(files.minute.c_str(), nullptr), 1);
    adapter->Seek(50, 100);
    EXPECT_EQ(adapter->Position(), 30);
    std::vector<uint8_t> got(block);
    uint32_t count = block;
    ASSERT_EQ(adapter->Read(got.data(), &count), 1);
    EXPECT_TRUE(got == DecodeFrom(files.minute, 1323000, block)) << "lands on sample 1,323,000";
    EXPECT_FALSE(got == DecodeFrom(files.minute, 1323001, block)) << "and on no other";

    // Positions outside 0..100 are held to the ends.
    std::vector<uint8_t> start = DecodeFrom(files.minute, 0, block);
    for (int32_t position : {0, -20, -32768}) {
        adapter->Seek(position, 100);
        count = block;
        ASSERT_EQ(adapter->Read(got.data(), &count), 1) << position;
        EXPECT_TRUE(got == start) << position;
        EXPECT_EQ(adapter->Position(), 0) << position;
    }
    for (int32_t position : {100, 150, 32767}) {
        adapter->Seek(position, 100);
        count = block;
        EXPECT_EQ(adapter->Read(got.data(), &count), 0) << position;
        EXPECT_EQ(count, 0u) << position;
        adapter->Seek(0, 100);  // back from the end for the next case
    }
}

TEST_F(VorbisDecoderTest, FileWithoutSoundCannotSeekAndStaysAtZero)
{
    // Every seek fails and leaves vorbisfile without a sample position; asked the time of it,
    // vorbisfile reads outside its tables (valgrind shows the read; the value is whatever lies
    // there), so the adapter must not ask.
    Adapter adapter;
    ASSERT_EQ(adapter->Open(files.headersOnly.c_str(), nullptr), 1);
    EXPECT_EQ(adapter->Format()->totalSeconds, 0);
    for (int32_t position : {50, 0, 100}) {
        adapter->Seek(position, 100);
        EXPECT_EQ(adapter->Position(), 0) << position;
        EXPECT_TRUE(adapter.ReadAll(4096).empty()) << position;
    }
}

TEST_F(VorbisDecoderTest, RefusedFilesAreClosed)
{
    const int base = OpenDescriptors();
    const std::string refused[] = {files.chained, files.three, files.text, files.empty,
                                   files.dir.File("missing.ogg")};
    Adapter adapter;
    for (const std::string& path : refused) {
        EXPECT_EQ(adapter->Open(path.c_str(), nullptr), 0) << path;
        EXPECT_EQ(OpenDescriptors(), base) << path;
    }
    for (int i = 0; i < 1000; ++i) {
        const std::string& path = refused[i % 3];
        ASSERT_EQ(adapter->Open(path.c_str(), nullptr), 0) << path;
    }
    EXPECT_EQ(OpenDescriptors(), base);

    // A new open closes the file before it, also when the new one is refused.
    ASSERT_EQ(adapter->Open(files.stereo.c_str(), nullptr), 1);
    EXPECT_EQ(OpenDescriptors(), base + 1);
    ASSERT_EQ(adapter->Open(files.mono.c_str(), nullptr), 1);
    EXPECT_EQ(OpenDescriptors(), base + 1);
    EXPECT_EQ(adapter->Format()->stereo, 0);
    EXPECT_EQ(adapter->Open(files.text.c_str(), nullptr), 0);
    EXPECT_EQ(OpenDescriptors(), base);
    adapter->Close();
    adapter->Close();
    EXPECT_EQ(OpenDescriptors(), base);
}
