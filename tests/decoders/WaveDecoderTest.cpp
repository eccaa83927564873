#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoders/WaveDecoder.h"
#include "support/Media.h"

namespace {

// A WAV file assembled chunk by chunk.
struct WavBuilder {
    std::vector<uint8_t> bytes;

    WavBuilder()
    {
        static const char header[] = "RIFF\0\0\0\0WAVE";
        bytes.assign(header, header + 12);
    }

    WavBuilder& Chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true)
    {
        bytes.insert(bytes.end(), id, id + 4);
        Put32(static_cast<uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (pad && body.size() % 2 == 1) {
            bytes.push_back(0);
        }
        return *this;
    }

    WavBuilder& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
    {
        std::vector<uint8_t> body;
        auto put16 = [&body](uint32_t v) {
            body.push_back(static_cast<uint8_t>(v));
            body.push_back(static_cast<uint8_t>(v >> 8));
        };
        uint32_t align = channels * bits / 8u;
        put16(tag);
        put16(channels);
        put16(rate & 0xFFFF);
        put16(rate >> 16);
        put16((rate * align) & 0xFFFF);
        put16((rate * align) >> 16);
        put16(align);
        put16(bits);
        body.resize(16 + extra, 0);
        return Chunk("fmt ", body);
    }

    void Put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
};

std::vector<uint8_t> Data(size_t n)
{
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) {
        data[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return data;
}

class WaveDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoder = new WaveDecoder;
        decoder->Init();
    }
    void TearDown() override
    {
        decoder->Close();
        decoder->Release();
    }

    int32_t Open(const std::vector<uint8_t>& bytes)
    {
        std::string path = dir.File("t.wav");
        media::WriteFile(path, bytes);
        return decoder->Open(path.c_str(), nullptr);
    }

    std::vector<uint8_t> ReadAll(uint32_t chunk = 4096)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(chunk);
        for (;;) {
            uint32_t count = chunk;
            int32_t more = decoder->Read(buffer.data(), &count);
            out.insert(out.end(), buffer.begin(), buffer.begin() + count);
            if (more == 0) {
                return out;
            }
            EXPECT_EQ(count, chunk) << "a result of 1 fills the whole region";
        }
    }

    media::TempDir dir;
    WaveDecoder* decoder = nullptr;
};

}  // namespace

TEST_F(WaveDecoderTest, HeaderTable)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t opens;
        int32_t rate, stereo, sixteenBit, total;
    };
    auto sound = Data(1000);
    std::vector<uint8_t> listBody(7, 'l');  // odd: padded
    auto riffOnly = WavBuilder().bytes;
    std::vector<uint8_t> notWave = WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", sound).bytes;
    notWave[8] = 'X';
    auto shortFmtBody = WavBuilder().bytes;
    static const char shortFmt[] = "fmt \x28\0\0\0\x01\0\x02\0";  // says 40 bytes, holds 4
    shortFmtBody.insert(shortFmtBody.end(), shortFmt, shortFmt + 12);
    const Case cases[] = {
        {"stereo 16-bit", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", sound).bytes, 1, 44100, 1, 1, 0},
        {"mono 8-bit", WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", sound).bytes, 1, 8000, 0, 0, 0},
        {"24-bit reads as 8-bit", WavBuilder().Fmt(1, 2, 48000, 24).Chunk("data", sound).bytes, 1, 48000, 1, 0, 0},
        {"4 channels read as one", WavBuilder().Fmt(1, 4, 22050, 16).Chunk("data", sound).bytes, 1, 22050, 0, 1, 0},
        {"fmt of 18 bytes", WavBuilder().Fmt(1, 2, 44100, 16, 2).Chunk("data", sound).bytes, 1, 44100, 1, 1, 0},
        {"fmt of 40 bytes", WavBuilder().Fmt(1, 2, 44100, 16, 24).Chunk("data", sound).bytes, 1, 44100, 1, 1, 0},
        {"list chunk before data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("LIST", std::vector<uint8_t>(30, 'x')).Chunk("data", sound).bytes, 1, 44100, 1, 1, 0},
        {"odd chunk padded before data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("LIST", listBody).Chunk("data", sound).bytes, 1, 44100, 1, 1, 0},
        {"float tag", WavBuilder().Fmt(3, 2, 44100, 32).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        {"extensible tag", WavBuilder().Fmt(0xFFFE, 2, 44100, 16, 22).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        {"data before fmt", WavBuilder().Chunk("data", sound).Fmt(1, 2, 44100, 16).bytes, 0, 0, 0, 0, 0},
        {"no data", WavBuilder().Fmt(1, 2, 44100, 16).bytes, 0, 0, 0, 0, 0},
        {"fmt shorter than 16", WavBuilder().Chunk("fmt ", std::vector<uint8_t>(14, 1)).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        {"fmt body shorter than declared", shortFmtBody, 0, 0, 0, 0, 0},
        {"sample rate 0", WavBuilder().Fmt(1, 2, 0, 16).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        // 536870911 Hz of two 16-bit channels is the largest byte rate a signed 32-bit field holds.
        {"highest sample rate", WavBuilder().Fmt(1, 2, 0x1FFFFFFF, 16).Chunk("data", sound).bytes, 1, 0x1FFFFFFF, 1, 1, 0},
        {"byte rate beyond 32 bits", WavBuilder().Fmt(1, 2, 0x40000000, 16).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        {"sample rate beyond 31 bits", WavBuilder().Fmt(1, 1, 0x80000000, 8).Chunk("data", sound).bytes, 0, 0, 0, 0, 0},
        {"not WAVE", notWave, 0, 0, 0, 0, 0},
        {"RIFF header only", riffOnly, 0, 0, 0, 0, 0},
        {"short file", std::vector<uint8_t>(riffOnly.begin(), riffOnly.begin() + 4), 0, 0, 0, 0, 0},
        {"ten seconds", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", std::vector<uint8_t>(1764000, 0)).bytes, 1, 44100, 1, 1, 10},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.file), c.opens) << c.what;
        if (c.opens == 1) {
            const AudioFormat* f = decoder->Format();
            EXPECT_EQ(f->sampleRate, c.rate) << c.what;
            EXPECT_EQ(f->stereo, c.stereo) << c.what;
            EXPECT_EQ(f->sixteenBit, c.sixteenBit) << c.what;
            EXPECT_EQ(f->totalSeconds, c.total) << c.what;
            EXPECT_EQ(f->bitrateKbps, 0) << c.what;
        }
    }
    EXPECT_EQ(decoder->Open(dir.File("missing.wav").c_str(), nullptr), 0);
}

TEST_F(WaveDecoderTest, DeliversTheDataChunkExactlyAndStopsAtItsEnd)
{
    auto sound = Data(10001);
    auto file = WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", sound).Chunk("LIST", std::vector<uint8_t>(500, 'm')).bytes;
    ASSERT_EQ(Open(file), 1);
    EXPECT_EQ(ReadAll(4096), sound) << "the metadata after the sound is not played";
    uint32_t count = 100;
    uint8_t buffer[100];
    EXPECT_EQ(decoder->Read(buffer, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(WaveDecoderTest, DataSizeBeyondTheFileEndsWithTheFile)
{
    auto sound = Data(3000);
    auto file = WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", sound).bytes;
    file[file.size() - 3000 - 4] = 0xFF;  // declared size 0xFFFFFFFF, as streamed files say
    file[file.size() - 3000 - 3] = 0xFF;
    file[file.size() - 3000 - 2] = 0xFF;
    file[file.size() - 3000 - 1] = 0xFF;
    ASSERT_EQ(Open(file), 1);
    EXPECT_EQ(ReadAll(1024), sound);
}

TEST_F(WaveDecoderTest, PositionCountsWholeSecondsDelivered)
{
    auto file = WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", std::vector<uint8_t>(40000, 128)).bytes;
    ASSERT_EQ(Open(file), 1);
    std::vector<uint8_t> buffer(16384);
    uint32_t count = 16384;
    EXPECT_EQ(decoder->Read(buffer.data(), &count), 1);
    EXPECT_EQ(decoder->Position(), 2);  // 16384 bytes at 8000 a second, 384 left over
    count = 15616;
    EXPECT_EQ(decoder->Read(buffer.data(), &count), 1);
    EXPECT_EQ(decoder->Position(), 4) << "exactly four seconds delivered";
}

TEST_F(WaveDecoderTest, SeekTable)
{
    struct Case {
        uint32_t dataSize;
        int32_t position;
        uint32_t offset;  // where reading resumes in the data
    };
    const Case cases[] = {
        {1000, 50, 500}, {1001, 30, 300}, {1000, 0, 0}, {1000, 100, 1000},
        {1000, -20, 0},   // clamped: never into the header
        {1000, 250, 1000},  // clamped: never past the end
    };
    for (const Case& c : cases) {
        auto sound = Data(c.dataSize);
        ASSERT_EQ(Open(WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", sound).bytes), 1);
        decoder->Seek(c.position, 100);
        std::vector<uint8_t> rest(sound.begin() + c.offset, sound.end());
        EXPECT_EQ(ReadAll(64), rest) << c.dataSize << " at " << c.position;
    }
}
