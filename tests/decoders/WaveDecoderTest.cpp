#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoders/WaveDecoder.h"
#include "decoders/WaveHeader.h"
#include "support/Media.h"

using namespace vexacast;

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
        return Chunk("fmt ", FmtBody(tag, channels, rate, bits, channels * bits / 8u, extra));
    }

    // A block alignment other than the one the channels and bits make.
    WavBuilder& FmtAligned(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align)
    {
        return Chunk("fmt ", FmtBody(1, channels, rate, bits, align, 0));
    }

    // WAVE_FORMAT_EXTENSIBLE naming the subformat tag in the usual GUID; a tail of its own makes
    // the GUID one of another kind.
    WavBuilder& Extensible(uint16_t subformat, uint16_t channels, uint32_t rate, uint16_t bits,
                           bool usualGuid = true)
    {
        std::vector<uint8_t> body = FmtBody(0xFFFE, channels, rate, bits, channels * bits / 8u, 0);
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        Put16(body, 22);  // the extension's size
        Put16(body, bits);  // valid bits
        Put16(body, channels == 2 ? 3 : 4);  // channel mask: front left and right, or centre
        Put16(body, 0);
        Put16(body, subformat);
        body.insert(body.end(), tail, tail + 14);
        if (!usualGuid) {
            body.back() ^= 0xFF;
        }
        return Chunk("fmt ", body);
    }

    static void Put16(std::vector<uint8_t>& body, uint32_t v)
    {
        body.push_back(static_cast<uint8_t>(v));
        body.push_back(static_cast<uint8_t>(v >> 8));
    }

    static std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                        uint32_t align, size_t extra)
    {
        std::vector<uint8_t> body;
        Put16(body, tag);
        Put16(body, channels);
        Put16(body, rate & 0xFFFF);
        Put16(body, rate >> 16);
        Put16(body, (rate * align) & 0xFFFF);
        Put16(body, (rate * align) >> 16);
        Put16(body, align);
        Put16(body, bits);
        body.resize(16 + extra, 0);
        return body;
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
        decoder = std::make_unique<WaveDecoder>();
    }
    void TearDown() override
    {
        decoder.reset();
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
    std::unique_ptr<WaveDecoder> decoder;
};

}  // namespace

// Each header through the pure check and through the reader, which must agree: the reader opens
// exactly what the check finds playable.
TEST_F(WaveDecoderTest, HeaderTable)
{
    using V = WaveVerdict;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        WaveVerdict verdict;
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
        {"stereo 16-bit", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", sound).bytes, V::Playable, 44100, 1, 1, 0},
        {"mono 8-bit", WavBuilder().Fmt(1, 1, 8000, 8).Chunk("data", sound).bytes, V::Playable, 8000, 0, 0, 0},
        {"stereo 8-bit", WavBuilder().Fmt(1, 2, 11025, 8).Chunk("data", sound).bytes, V::Playable, 11025, 1, 0, 0},
        {"mono 16-bit", WavBuilder().Fmt(1, 1, 22050, 16).Chunk("data", sound).bytes, V::Playable, 22050, 0, 1, 0},
        // Played as 8-bit stereo these would last three times as long, as noise; 4 or 6 channels
        // played as one would run slow.
        {"24-bit", WavBuilder().Fmt(1, 2, 48000, 24).Chunk("data", sound).bytes, V::SampleBits, 0, 0, 0, 0},
        {"32-bit integer", WavBuilder().Fmt(1, 1, 48000, 32).Chunk("data", sound).bytes, V::SampleBits, 0, 0, 0, 0},
        {"12-bit", WavBuilder().Fmt(1, 1, 8000, 12).Chunk("data", sound).bytes, V::SampleBits, 0, 0, 0, 0},
        {"4 channels", WavBuilder().Fmt(1, 4, 22050, 16).Chunk("data", sound).bytes, V::Channels, 0, 0, 0, 0},
        {"6 channels", WavBuilder().Fmt(1, 6, 48000, 16).Chunk("data", sound).bytes, V::Channels, 0, 0, 0, 0},
        {"no channels", WavBuilder().Fmt(1, 0, 8000, 8).Chunk("data", sound).bytes, V::Channels, 0, 0, 0, 0},
        {"frames padded to 8 bytes", WavBuilder().FmtAligned(2, 44100, 16, 8).Chunk("data", sound).bytes, V::BlockAlign, 0, 0, 0, 0},
        {"block alignment 0 (a writer's slip; the data are plain)", WavBuilder().FmtAligned(1, 8000, 8, 0).Chunk("data", sound).bytes, V::Playable, 8000, 0, 0, 0},
        {"extensible PCM", WavBuilder().Extensible(1, 2, 96000, 16).Chunk("data", sound).bytes, V::Playable, 96000, 1, 1, 0},
        {"extensible PCM 24-bit", WavBuilder().Extensible(1, 1, 8000, 24).Chunk("data", sound).bytes, V::SampleBits, 0, 0, 0, 0},
        {"extensible PCM 6 channels", WavBuilder().Extensible(1, 6, 8000, 16).Chunk("data", sound).bytes, V::Channels, 0, 0, 0, 0},
        {"extensible floating point", WavBuilder().Extensible(3, 2, 44100, 32).Chunk("data", sound).bytes, V::Encoding, 0, 0, 0, 0},
        {"extensible of another GUID", WavBuilder().Extensible(1, 2, 44100, 16, false).Chunk("data", sound).bytes, V::Encoding, 0, 0, 0, 0},
        {"extensible without its extension", WavBuilder().Fmt(0xFFFE, 2, 44100, 16, 2).Chunk("data", sound).bytes, V::Encoding, 0, 0, 0, 0},
        {"fmt of 18 bytes", WavBuilder().Fmt(1, 2, 44100, 16, 2).Chunk("data", sound).bytes, V::Playable, 44100, 1, 1, 0},
        {"fmt of 40 bytes", WavBuilder().Fmt(1, 2, 44100, 16, 24).Chunk("data", sound).bytes, V::Playable, 44100, 1, 1, 0},
        {"list chunk before data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("LIST", std::vector<uint8_t>(30, 'x')).Chunk("data", sound).bytes, V::Playable, 44100, 1, 1, 0},
        {"odd chunk padded before data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("LIST", listBody).Chunk("data", sound).bytes, V::Playable, 44100, 1, 1, 0},
        {"floating point", WavBuilder().Fmt(3, 2, 44100, 32).Chunk("data", sound).bytes, V::Encoding, 0, 0, 0, 0},
        {"data before fmt", WavBuilder().Chunk("data", sound).Fmt(1, 2, 44100, 16).bytes, V::NotWave, 0, 0, 0, 0},
        {"no data", WavBuilder().Fmt(1, 2, 44100, 16).bytes, V::NotWave, 0, 0, 0, 0},
        {"fmt shorter than 16", WavBuilder().Chunk("fmt ", std::vector<uint8_t>(14, 1)).Chunk("data", sound).bytes, V::NotWave, 0, 0, 0, 0},
        {"fmt body shorter than declared", shortFmtBody, V::NotWave, 0, 0, 0, 0},
        {"sample rate 0", WavBuilder().Fmt(1, 2, 0, 16).Chunk("data", sound).bytes, V::SampleRate, 0, 0, 0, 0},
        // 536870911 Hz of two 16-bit channels is the largest byte rate a signed 32-bit field holds.
        {"highest sample rate", WavBuilder().Fmt(1, 2, 0x1FFFFFFF, 16).Chunk("data", sound).bytes, V::Playable, 0x1FFFFFFF, 1, 1, 0},
        {"byte rate beyond 32 bits", WavBuilder().Fmt(1, 2, 0x40000000, 16).Chunk("data", sound).bytes, V::SampleRate, 0, 0, 0, 0},
        {"sample rate beyond 31 bits", WavBuilder().Fmt(1, 1, 0x80000000, 8).Chunk("data", sound).bytes, V::SampleRate, 0, 0, 0, 0},
        {"not WAVE", notWave, V::NotWave, 0, 0, 0, 0},
        {"RIFF header only", riffOnly, V::NotWave, 0, 0, 0, 0},
        {"short file", std::vector<uint8_t>(riffOnly.begin(), riffOnly.begin() + 4), V::NotWave, 0, 0, 0, 0},
        {"ten seconds", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", std::vector<uint8_t>(1764000, 0)).bytes, V::Playable, 44100, 1, 1, 10},
    };
    for (const Case& c : cases) {
        WaveHeader header;
        EXPECT_EQ(CheckWaveBytes(c.file.data(), c.file.size(), &header), c.verdict) << c.what;
        ASSERT_EQ(Open(c.file), c.verdict == V::Playable ? 1 : 0) << c.what;
        if (c.verdict == V::Playable) {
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

// What the check reads of a refused header is what the command-line host names.
TEST(WaveHeaderCheck, ARefusedHeaderKeepsWhatItSays)
{
    const struct {
        std::vector<uint8_t> file;
        WaveVerdict verdict;
        uint16_t encoding, channels, bits;
    } cases[] = {
        {WavBuilder().Fmt(1, 2, 48000, 24).Chunk("data", Data(12)).bytes, WaveVerdict::SampleBits, 1, 2, 24},
        {WavBuilder().Fmt(1, 6, 48000, 16).bytes, WaveVerdict::Channels, 1, 6, 16},
        {WavBuilder().Fmt(3, 1, 8000, 32).Chunk("data", Data(12)).bytes, WaveVerdict::Encoding, 3, 1, 32},
        {WavBuilder().Extensible(3, 2, 8000, 32).Chunk("data", Data(12)).bytes, WaveVerdict::Encoding, 3, 2, 32},
        {WavBuilder().Extensible(1, 2, 8000, 16, false).Chunk("data", Data(12)).bytes, WaveVerdict::Encoding, 0xFFFE, 2, 16},
    };
    for (const auto& c : cases) {
        WaveHeader header;
        EXPECT_EQ(CheckWaveBytes(c.file.data(), c.file.size(), &header), c.verdict);
        EXPECT_EQ(header.encoding, c.encoding);
        EXPECT_EQ(header.channels, c.channels);
        EXPECT_EQ(header.bitsPerSample, c.bits);
    }
}

// Files as sox and ffmpeg write them: the reader plays what it plays correctly and refuses the
// rest, whichever header the writer chose.
TEST_F(WaveDecoderTest, FilesOfTheEncodersOpenOnlyWhenTheyPlayCorrectly)
{
    const struct {
        const char* command;  // writes OUT
        WaveVerdict verdict;
        int32_t total;
    } cases[] = {
        {"sox -D -n -r 8000 -b 8 -c 1 OUT synth 2 sine 440", WaveVerdict::Playable, 2},
        {"sox -D -n -r 8000 -b 16 -c 2 OUT synth 2 sine 440", WaveVerdict::Playable, 2},
        {"ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=r=96000:d=2 -ac 2 -c:a pcm_s16le OUT", WaveVerdict::Playable, 2},
        {"sox -D -n -r 8000 -b 24 -c 2 -t wavpcm OUT synth 2 sine 440", WaveVerdict::SampleBits, 0},
        {"sox -D -n -r 8000 -b 16 -c 6 -t wavpcm OUT synth 2 sine 440", WaveVerdict::Channels, 0},
        {"sox -D -n -r 8000 -b 24 -c 1 OUT synth 2 sine 440", WaveVerdict::SampleBits, 0},
        {"sox -D -n -r 8000 -b 16 -c 6 OUT synth 2 sine 440", WaveVerdict::Channels, 0},
        {"sox -D -n -r 8000 -e floating-point -b 32 -c 1 OUT synth 2 sine 440", WaveVerdict::Encoding, 0},
        {"sox -D -n -r 8000 -e floating-point -b 32 -c 6 OUT synth 2 sine 440", WaveVerdict::Encoding, 0},
        {"sox -D -n -r 8000 -e u-law -c 1 OUT synth 2 sine 440", WaveVerdict::Encoding, 0},
        {"sox -D -n -r 8000 -e ima-adpcm -c 1 OUT synth 2 sine 440", WaveVerdict::Encoding, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string path = dir.File("encoded.wav");
        std::string command = c.command;
        command.replace(command.find("OUT"), 3, "'" + path + "'");
        ASSERT_TRUE(media::Run(command));
        std::vector<uint8_t> bytes = media::ReadFile(path);
        WaveHeader header;
        EXPECT_EQ(CheckWaveBytes(bytes.data(), bytes.size(), &header), c.verdict);
        ASSERT_EQ(decoder->Open(path.c_str(), nullptr), c.verdict == WaveVerdict::Playable ? 1 : 0);
        if (c.verdict == WaveVerdict::Playable) {
            EXPECT_EQ(decoder->Format()->totalSeconds, c.total);
        }
    }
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
