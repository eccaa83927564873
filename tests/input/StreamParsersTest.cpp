#include "input/StreamParsers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace vexacast;

namespace {

struct PlaylistCase {
    const char* name;
    std::string text;
    const char* chosen;  // null: no usable entry
};

TEST(ChoosePlaylistEntry, PicksTheFirstServerAddress)
{
    std::string fortyLines;
    for (int i = 0; i < 40; ++i) {
        fortyLines += "Title" + std::to_string(i) + "=x\n";
    }
    const PlaylistCase cases[] = {
        {"media file passed over for a server",
         "[playlist]\nFile1=http://radio.example.com/song.mp3\nFile2=http://10.0.0.5:8000\n",
         "http://10.0.0.5:8000"},
        {"any .mp extension, any case", "File1=http://a.b/x.MP2\nFile2=http://a.b/y.mpeg\n", nullptr},
        {"host name without a full stop", "File1=http://localhost:8000/stream\n", nullptr},
        {"last line without a line feed", "[playlist]\nFile1=http://10.0.0.5:8000", nullptr},
        {"last line without a line feed, earlier entry",
         "File1=http://10.0.0.6:80/\nFile2=http://10.0.0.5:8000", "http://10.0.0.6:80/"},
        {"CR LF lines lose their CR while a CR follows",
         "[playlist]\r\nFile1=http://10.0.0.5:8000/\r\nLength1=-1\r\n", "http://10.0.0.5:8000/"},
        {"CR LF, the entry on the last line", "[playlist]\r\nFile1=http://10.0.0.5:8000/\r\n",
         "http://10.0.0.5:8000/"},
        {"blanks and CR ending the value", "File1=http://10.0.0.5:8000/ \t\r\r\n", "http://10.0.0.5:8000/"},
        {"blanks after a media file's extension", "File1=http://a.b/x.mp3 \r\nFile2=http://10.0.0.5:80\r\n",
         "http://10.0.0.5:80"},
        {"a value of blanks only", "File1= \r\n", nullptr},
        {"File in any case", "file3=http://10.0.0.5:8000/\n", "http://10.0.0.5:8000/"},
        {"only File lines count", "NumberOfEntries=1\nTitle1=a.b\nfi=c.d\n", nullptr},
        {"value after the last equals sign", "File1=http://a.b/?u=http://10.0.0.7:80\n",
         "http://10.0.0.7:80"},
        {"a backslash after the equals sign", "File1=http://10.0.0.5:80\\\n", nullptr},
        {"a backslash anywhere in the value", "File1=C:\\radio\\x.pls\n", nullptr},
        {"the equals sign after a backslash counts", "File1=a\\b=http://10.0.0.5:80\n",
         "http://10.0.0.5:80"},
        {"no equals sign", "File1 http://10.0.0.5:8000\n", nullptr},
        {"beyond the fortieth line", fortyLines + "File1=http://10.0.0.5:8000/\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        const char* chosen = ChoosePlaylistEntry(text.data());
        if (c.chosen == nullptr) {
            EXPECT_EQ(chosen, nullptr) << c.name << ": " << chosen;
        } else {
            ASSERT_NE(chosen, nullptr) << c.name;
            EXPECT_STREQ(chosen, c.chosen) << c.name;
        }
    }
}

TEST(HeaderBlockEnded, NeedsAnEmptyLine)
{
    const struct {
        const char* block;
        bool ended;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\n", false},
        {"ICY 200 OK\n\n", true},
        {"ICY 200 OK\r\n\r", false},
        {"\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderBlockEnded(c.block, std::strlen(c.block)), c.ended) << c.block;
    }
}

TEST(ParseMetaInterval, ReadsTheLineThatAnnouncesIt)
{
    const std::string longLine = "icy-description:" + std::string(300, 'x') + "\r\n";
    const struct {
        const char* name;
        std::string header;
        bool announced;
        int32_t interval;
    } cases[] = {
        {"decimal", "HTTP/1.0 200 OK\r\nicy-metaint:16000\r\n\r\n", true, 16000},
        {"hexadecimal", "ICY 200 OK\r\nicy-metaint: 0x2000\r\n\r\n", true, 8192},
        {"leading zero is octal", "ICY 200 OK\r\nicy-metaint:010\r\n\r\n", true, 8},
        {"first line", "icy-metaint:512\r\n\r\n", true, 512},
        {"none", "HTTP/1.0 200 OK\r\nicy-name:x\r\n\r\n", false, 4096},
        {"other case is not the header", "ICY 200 OK\r\nIcy-MetaInt:16000\r\n\r\n", false, 4096},
        {"not at a line start", "ICY 200 OK\r\nx-icy-metaint:100\r\n\r\n", false, 4096},
        {"after a line longer than the scan", "ICY 200 OK\r\n" + longLine + "icy-metaint:2048\r\n\r\n",
         true, 2048},
        {"number taken from the first occurrence", "ICY 200 OK\r\nx:icy-metaint:5\r\nicy-metaint:7\r\n\r\n",
         true, 5},
        {"zero", "ICY 200 OK\r\nicy-metaint:0\r\n\r\n", true, 0},
        {"negative", "ICY 200 OK\r\nicy-metaint:-5\r\n\r\n", true, -5},
        {"too large for 32 bits", "ICY 200 OK\r\nicy-metaint:99999999999\r\n\r\n", true, INT32_MAX},
        {"no number", "ICY 200 OK\r\nicy-metaint:\r\n\r\n", true, 4096},
        {"cut inside the name", "ICY 200 OK\r\nicy-meta", false, 4096},
    };
    for (const auto& c : cases) {
        MetaInterval meta = ParseMetaInterval(c.header.c_str(), c.header.size());
        EXPECT_EQ(meta.announced, c.announced) << c.name;
        EXPECT_EQ(meta.interval, c.interval) << c.name;
    }
}

TEST(MetadataTitle, CopiesUpToTheFirstZeroAndAtMost511Characters)
{
    char title[512];
    std::vector<uint8_t> block(32, 0);
    std::string text = "StreamTitle='A - B';";
    std::copy(text.begin(), text.end(), block.begin());
    EXPECT_EQ(MetadataTitle(block.data(), block.size(), title, sizeof(title)), text.size());
    EXPECT_EQ(std::string(title), text);

    std::vector<uint8_t> full(4080, 'x');
    EXPECT_EQ(MetadataTitle(full.data(), full.size(), title, sizeof(title)), 511u);
    EXPECT_EQ(std::string(title), std::string(511, 'x'));

    std::vector<uint8_t> padding(16, 0);
    EXPECT_EQ(MetadataTitle(padding.data(), padding.size(), title, sizeof(title)), 0u);
    EXPECT_STREQ(title, "");

    // A block with no zero byte ends at its length, not beyond.
    const uint8_t shortBlock[3] = {'a', 'b', 'c'};
    EXPECT_EQ(MetadataTitle(shortBlock, sizeof(shortBlock), title, sizeof(title)), 3u);
    EXPECT_STREQ(title, "abc");
}

}  // namespace

TEST(PlaylistEntries, EveryServerAddressInOrder)
{
    std::string text =
        "[playlist]\nFile1=http://10.0.0.5:8000/\nFile2=http://a.b/song.mp3\nFile3=http://10.0.0.6:80/\n"
        "Title3=x\nFile4=http://10.0.0.7:80/\n";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* values[2] = {};
    ASSERT_EQ(PlaylistEntries(buffer.data(), values, 2), 2) << "held to the room given";
    EXPECT_STREQ(values[0], "http://10.0.0.5:8000/");
    EXPECT_STREQ(values[1], "http://10.0.0.6:80/");
}

// One MPEG audio frame header: MPEG-1 layer III unless given, bit rate and sample rate by index.
std::vector<uint8_t> Frame(uint8_t versionLayer, uint8_t rateIndex, uint8_t sampleIndex, size_t length)
{
    std::vector<uint8_t> frame(length, 0x55);
    frame[0] = 0xFF;
    frame[1] = versionLayer;
    frame[2] = static_cast<uint8_t>(rateIndex << 4 | sampleIndex << 2);
    frame[3] = 0x00;
    return frame;
}

TEST(MpegBytesPerSecond, TheRateOfTwoFramesInARow)
{
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& p : parts) {
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        return bytes;
    };
    const std::vector<uint8_t> junk(37, 0x11);
    const std::vector<uint8_t> cbr128 = Frame(0xFB, 9, 0, 417);   // 128 kbit/s, 44.1 kHz: 417 bytes
    const std::vector<uint8_t> mono32 = Frame(0xF3, 4, 0, 104);   // MPEG-2 32 kbit/s, 22.05 kHz: 104
    const std::vector<uint8_t> layer2 = Frame(0xFD, 10, 1, 576);  // 192 kbit/s, 48 kHz: 576
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    } cases[] = {
        {"128 kbit/s", join({cbr128, cbr128}), 16000},
        {"32 kbit/s MPEG-2 mono", join({mono32, mono32}), 4000},
        {"layer II", join({layer2, layer2}), 24000},
        {"after bytes that are not audio", join({junk, cbr128, cbr128}), 16000},
        {"one header alone is no evidence", cbr128, 0},
        {"a sync where no frame follows", join({Frame(0xFB, 9, 0, 100), junk}), 0},
        {"free format and bad indexes", join({Frame(0xFB, 0, 0, 417), Frame(0xFB, 15, 0, 417),
                                               Frame(0xFB, 9, 3, 417)}), 0},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MpegBytesPerSecond(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
}

TEST(IcyBitrateKbps, FromTheHeaderLine)
{
    EXPECT_EQ(IcyBitrateKbps("ICY 200 OK\r\nicy-name:x\r\nicy-br:32\r\n\r\n"), 32u);
    EXPECT_EQ(IcyBitrateKbps("HTTP/1.0 200 OK\r\nICY-BR: 128,64\r\n\r\n"), 128u);
    EXPECT_EQ(IcyBitrateKbps("HTTP/1.0 200 OK\r\nx-icy-br:64\r\n\r\n"), 0u) << "only at a line start";
    EXPECT_EQ(IcyBitrateKbps("HTTP/1.0 200 OK\r\nicy-br:lots\r\n\r\n"), 0u);
}
