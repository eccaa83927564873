// The FLAC decoder on real files from the flac tool: 16-bit media exactly as the tool decodes
// them, wider ones within the dither, the length from STREAMINFO and seeks through the seek table
// or bisection; streams (a local source stands in) joined inside a frame and changing format.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "decoders/DecodedSamples.h"
#include "decoders/FlacDecoder.h"
#include "decoders/FlacHeader.h"
#include "decoders/FlacMedia.h"
#include "input/MediaSource.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

constexpr uint32_t kRegion = 8192;  // bytes a read

// The decode against the tool's: exact at 16 bits; wider, each sample within the dither of the
// reference scaled to 16 bits, the errors centred on zero (a cut would sit half an LSB low).
void ExpectReference(const std::vector<int16_t>& decoded, const std::vector<int32_t>& reference, int bits,
                     const std::string& what)
{
    ASSERT_EQ(decoded.size(), reference.size()) << what;
    if (bits == 16) {
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reference.begin())) << what;
        return;
    }
    double sum = 0;
    double squares = 0;
    double worst = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        double error = decoded[i] - reference[i] / static_cast<double>(1 << (bits - 16));
        sum += error;
        squares += error * error;
        worst = std::max(worst, std::fabs(error));
    }
    auto n = static_cast<double>(decoded.size());
    EXPECT_LT(std::fabs(sum / n), 0.05) << what;
    EXPECT_LT(std::sqrt(squares / n), 2.0) << what;
    EXPECT_LE(worst, 5.0) << what;
}

struct FileCase {
    uint32_t rate;
    int channels;
    int bits;
    const char* options;
};

std::string NameOf(const FileCase& c)
{
    std::string options = c.options;
    return std::to_string(c.rate) + "-" + std::to_string(c.channels) + "ch-" + std::to_string(c.bits) + "bit" +
           (options.find("--ogg") != std::string::npos ? ".oga" : ".flac");
}

const FileCase kFiles[] = {
    {44100, 2, 16, "-S 1s"},
    {48000, 1, 16, "--no-seektable"},
    {96000, 2, 24, "-S 1s"},
    {192000, 1, 24, "--no-seektable"},
    {88200, 2, 24, "--ogg"},
    {44100, 2, 20, "-S 1s"},
    {22050, 1, 16, "--ogg --no-seektable"},
};

constexpr double kSeconds = 3.5;

std::unique_ptr<MediaSource> LocalSource(const std::string& path)
{
    auto media = std::make_unique<MediaSource>();
    media->Open(path.c_str(), nullptr, true);
    return media;
}

}  // namespace

TEST(FlacDecoderTest, FilesDecodeAsTheFlacToolDecodesThemAndTellTheirFormat)
{
    media::TempDir dir;
    for (const FileCase& c : kFiles) {
        std::string path = dir.File(NameOf(c));
        ASSERT_TRUE(media::EncodeFlac(path, c.rate, c.channels, c.bits, kSeconds, c.options)) << path;
        FlacDecoder d;
        ASSERT_EQ(d.Open(path.c_str(), nullptr), 1) << path;
        const AudioFormat format = *d.Format();
        EXPECT_EQ(format.sampleRate, static_cast<int32_t>(c.rate)) << path;
        EXPECT_EQ(format.stereo, c.channels == 2 ? 1 : 0) << path;
        EXPECT_EQ(format.sixteenBit, 1) << path;
        EXPECT_EQ(format.totalSeconds, 3) << path;
        ExpectReference(media::DecodeAll(d, kRegion), media::FlacToolSamples(path, c.bits), c.bits, path);
        EXPECT_EQ(d.Position(), 3) << path;
    }
}

TEST(FlacDecoderTest, TheBitRateCountsTheSoundAloneNotAPictureBesideIt)
{
    media::TempDir dir;
    std::string picture = dir.File("cover.bin");
    ASSERT_TRUE(media::WriteFile(picture, std::vector<uint8_t>(300000, 0x33)));
    for (const char* kind : {"", "--ogg"}) {
        std::string bare = dir.File(std::string("bare") + kind + ".flac");
        std::string covered = dir.File(std::string("covered") + kind + ".flac");
        ASSERT_TRUE(media::EncodeFlac(bare, 44100, 2, 16, kSeconds, std::string(kind) + " --no-padding --no-seektable"));
        ASSERT_TRUE(media::EncodeFlac(covered, 44100, 2, 16, kSeconds,
                                      std::string(kind) + " --picture='3|image/png|cover|100x100x24|" + picture + "'"));
        double kbps = static_cast<double>(media::ReadFile(bare).size()) * 8 / kSeconds / 1000;
        FlacDecoder d;
        ASSERT_EQ(d.Open(covered.c_str(), nullptr), 1) << covered;
        EXPECT_NEAR(d.Format()->bitrateKbps, kbps, kbps / 50) << covered;
    }
}

TEST(FlacDecoderTest, ASeekLandsOnItsSampleWithOrWithoutASeekTable)
{
    media::TempDir dir;
    for (const FileCase& c : kFiles) {
        std::string path = dir.File(NameOf(c));
        ASSERT_TRUE(media::EncodeFlac(path, c.rate, c.channels, c.bits, kSeconds, c.options)) << path;
        std::vector<int32_t> reference = media::FlacToolSamples(path, c.bits);
        const size_t total = reference.size() / static_cast<size_t>(c.channels);
        FlacDecoder d;
        ASSERT_EQ(d.Open(path.c_str(), nullptr), 1) << path;
        for (int percent : {60, 10, 95, 0}) {
            d.Seek(percent, 100);
            auto target = static_cast<size_t>(static_cast<double>(total) * percent / 100);
            EXPECT_EQ(d.Position(), static_cast<int32_t>(target / c.rate)) << path << " at " << percent;
            std::vector<int32_t> rest(reference.begin() + static_cast<long>(target * static_cast<size_t>(c.channels)),
                                      reference.end());
            ExpectReference(media::DecodeAll(d, kRegion), rest, c.bits, path + " from " + std::to_string(percent) + "%");
        }
    }
}

TEST(FlacDecoderTest, MoreThanTwoChannelsAndWhatIsNoFlacAreRefused)
{
    media::TempDir dir;
    for (int channels : {3, 6}) {
        std::string path = dir.File(std::to_string(channels) + ".flac");
        ASSERT_TRUE(media::EncodeFlac(path, 48000, channels, 16, 0.5));
        FlacDecoder d;
        EXPECT_EQ(d.Open(path.c_str(), nullptr), 0) << path;
        // Told as for WAV by the header the command-line host reads.
        std::vector<uint8_t> head = media::ReadFile(path);
        FlacStreamInfo info;
        ASSERT_TRUE(ParseFlacStreamInfo(head.data(), head.size(), &info));
        EXPECT_EQ(info.channels, static_cast<uint32_t>(channels));
    }
    std::string text = dir.File("text.flac");
    ASSERT_TRUE(media::WriteFile(text, std::vector<uint8_t>(50000, 'x')));
    std::string mp3 = dir.File("tone.flac");
    ASSERT_TRUE(media::WriteWav16(mp3 + ".wav", 44100, 1, media::Signal(44100, 1, 1.0)));
    ASSERT_TRUE(media::Encode("lame --quiet {in} {out}", mp3 + ".wav", mp3));
    for (const std::string& path : {text, mp3, dir.File("missing.flac"), dir.path()}) {
        FlacDecoder d;
        EXPECT_EQ(d.Open(path.c_str(), nullptr), 0) << path;
    }
}

TEST(FlacDecoderTest, TheStreamInfoIsReadFromEitherForm)
{
    media::TempDir dir;
    for (const FileCase& c : {kFiles[2], kFiles[4]}) {
        std::string path = dir.File(NameOf(c));
        ASSERT_TRUE(media::EncodeFlac(path, c.rate, c.channels, c.bits, 1.0, c.options));
        std::vector<uint8_t> bytes = media::ReadFile(path);
        FlacStreamInfo info;
        ASSERT_TRUE(ParseFlacStreamInfo(bytes.data(), std::min(bytes.size(), kFlacHeadBytes), &info)) << path;
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(info.bitsPerSample, static_cast<uint32_t>(c.bits));
        EXPECT_EQ(info.totalSamples, c.rate);
        // Cut anywhere before its end, it is not read.
        for (size_t size = 0; size < 42; ++size) {
            EXPECT_FALSE(ParseFlacStreamInfo(bytes.data(), size, &info)) << size;
        }
    }
}

TEST(FlacDecoderTest, AStreamJoinedInsideAFramePlaysFromTheNextOne)
{
    media::TempDir dir;
    for (const FileCase& c : {kFiles[0], kFiles[3]}) {
        std::string path = dir.File(NameOf(c));
        ASSERT_TRUE(media::EncodeFlac(path, c.rate, c.channels, c.bits, kSeconds, c.options));
        std::vector<uint8_t> bytes = media::ReadFile(path);
        std::string joined = dir.File("joined-" + NameOf(c));
        ASSERT_TRUE(media::WriteFile(joined, std::vector<uint8_t>(bytes.begin() + static_cast<long>(bytes.size() / 3), bytes.end())));
        FlacDecoder d;
        ASSERT_EQ(d.OpenMedia(LocalSource(joined), nullptr), 1) << path;
        EXPECT_EQ(d.Format()->sampleRate, static_cast<int32_t>(c.rate));
        EXPECT_EQ(d.Format()->stereo, c.channels == 2 ? 1 : 0);
        std::vector<int16_t> decoded = media::DecodeAll(d, kRegion);
        // The last two thirds, less what the cut frame held.
        std::vector<int32_t> reference = media::FlacToolSamples(path, c.bits);
        ASSERT_GT(decoded.size(), reference.size() / 2) << path;
        std::vector<int32_t> tail(reference.end() - static_cast<long>(decoded.size()), reference.end());
        ExpectReference(decoded, tail, c.bits, joined);
    }
}

TEST(FlacDecoderTest, AStreamThatChangesFormatTellsItBeforeTheNewSound)
{
    media::TempDir dir;
    std::string first = dir.File("first.flac");
    std::string second = dir.File("second.flac");
    ASSERT_TRUE(media::EncodeFlac(first, 44100, 2, 16, 1.5));
    ASSERT_TRUE(media::EncodeFlac(second, 22050, 1, 16, 1.5));
    std::vector<uint8_t> bytes = media::ReadFile(first);
    std::vector<uint8_t> tail = media::ReadFile(second);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::string both = dir.File("both.flac");
    ASSERT_TRUE(media::WriteFile(both, bytes));
    FlacDecoder d;
    ASSERT_EQ(d.OpenMedia(LocalSource(both), nullptr), 1);
    std::vector<AudioFormat> formats;
    std::vector<int16_t> decoded = media::DecodeAll(d, kRegion, &formats);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].sampleRate, 44100);
    EXPECT_EQ(formats[0].stereo, 1);
    EXPECT_EQ(formats[1].sampleRate, 22050);
    EXPECT_EQ(formats[1].stereo, 0);
    std::vector<int32_t> expected = media::FlacToolSamples(first, 16);
    std::vector<int32_t> more = media::FlacToolSamples(second, 16);
    expected.insert(expected.end(), more.begin(), more.end());
    ExpectReference(decoded, expected, 16, both);
    EXPECT_EQ(d.Position(), 3);  // 1.5 s of each: no part of a second is lost at the change
}

// Each link of a chained Ogg FLAC medium plays in its own format, whole, as a stream (a local
// source stands in) and as a local file; a link of more channels than the output has ends it.
TEST(FlacDecoderTest, AChainedOggFlacMediumPlaysEveryLink)
{
    media::TempDir dir;
    std::string first = dir.File("first.oga");
    std::string second = dir.File("second.oga");
    ASSERT_TRUE(media::EncodeFlac(first, 48000, 1, 24, 1.5, "--ogg --serial-number=1"));
    ASSERT_TRUE(media::EncodeFlac(second, 44100, 2, 16, 1.5, "--ogg --serial-number=2 --no-seektable"));
    std::vector<uint8_t> bytes = media::ReadFile(first);
    std::vector<uint8_t> tail = media::ReadFile(second);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::string chained = dir.File("chained.oga");
    ASSERT_TRUE(media::WriteFile(chained, bytes));
    std::vector<int32_t> one = media::FlacToolSamples(first, 24);
    std::vector<int32_t> two = media::FlacToolSamples(second, 16);
    for (bool file : {false, true}) {
        const std::string what = file ? "file" : "stream";
        FlacDecoder d;
        ASSERT_EQ(file ? d.Open(chained.c_str(), nullptr) : d.OpenMedia(LocalSource(chained), nullptr), 1) << what;
        if (file) {
            EXPECT_EQ(d.Format()->totalSeconds, 3);  // 1.5 s of each
        }
        std::vector<AudioFormat> formats;
        std::vector<int16_t> decoded = media::DecodeAll(d, kRegion, &formats);
        ASSERT_EQ(formats.size(), 2u) << what;
        EXPECT_EQ(formats[0].sampleRate, 48000) << what;
        EXPECT_EQ(formats[0].stereo, 0) << what;
        EXPECT_EQ(formats[1].sampleRate, 44100) << what;
        EXPECT_EQ(formats[1].stereo, 1) << what;
        ASSERT_EQ(decoded.size(), one.size() + two.size()) << what;
        ExpectReference(std::vector<int16_t>(decoded.begin(), decoded.begin() + static_cast<long>(one.size())), one,
                        24, what + ": first link");
        ExpectReference(std::vector<int16_t>(decoded.begin() + static_cast<long>(one.size()), decoded.end()), two, 16,
                        what + ": second link");
        EXPECT_EQ(d.Position(), 3) << what;  // no part of a second lost at the change of format
    }

    std::string surround = dir.File("surround.oga");
    ASSERT_TRUE(media::EncodeFlac(surround, 44100, 6, 16, 0.5, "--ogg --serial-number=3 --channel-map=none"));
    bytes = media::ReadFile(first);
    tail = media::ReadFile(surround);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ASSERT_TRUE(media::WriteFile(chained, bytes));
    for (bool file : {false, true}) {
        FlacDecoder d;
        ASSERT_EQ(file ? d.Open(chained.c_str(), nullptr) : d.OpenMedia(LocalSource(chained), nullptr), 1);
        EXPECT_EQ(media::DecodeAll(d, kRegion).size(), one.size()) << (file ? "file" : "stream");
    }
}

// A seek in a chained file lands on its sample in the link the time falls in, whatever link
// played before, and the links after it follow.
TEST(FlacDecoderTest, ASeekInAChainedFileLandsInTheLinkOfItsTime)
{
    media::TempDir dir;
    struct Link {
        uint32_t rate;
        const char* options;
    };
    const Link links[] = {{44100, "-S 1s"}, {22050, "--no-seektable"}, {32000, "-S 1s"}};
    std::vector<uint8_t> bytes;
    std::vector<std::vector<int32_t>> references;
    for (int i = 0; i < 3; ++i) {
        std::string path = dir.File("link" + std::to_string(i) + ".oga");
        ASSERT_TRUE(media::EncodeFlac(path, links[i].rate, 2, 16, 2.0,
                                      std::string("--ogg --serial-number=") + std::to_string(i + 1) + " " + links[i].options));
        std::vector<uint8_t> link = media::ReadFile(path);
        bytes.insert(bytes.end(), link.begin(), link.end());
        references.push_back(media::FlacToolSamples(path, 16));
    }
    std::string chained = dir.File("chained.oga");
    ASSERT_TRUE(media::WriteFile(chained, bytes));
    FlacDecoder d;
    ASSERT_EQ(d.Open(chained.c_str(), nullptr), 1);
    EXPECT_EQ(d.Format()->totalSeconds, 6);
    // 6 s in all: each percent names a link and the time inside it.
    struct Case {
        int percent;
        int link;
        double seconds;  // into the link
    };
    for (const Case& c : {Case{75, 2, 0.5}, Case{10, 0, 0.6}, Case{50, 1, 1.0}, Case{0, 0, 0.0}}) {
        d.Seek(c.percent, 100);
        const uint32_t rate = links[c.link].rate;
        auto sample = static_cast<size_t>(c.seconds * rate);
        EXPECT_EQ(d.Format()->sampleRate, static_cast<int32_t>(rate)) << c.percent;
        EXPECT_EQ(d.Position(), static_cast<int32_t>(2 * c.link + c.seconds)) << c.percent;
        std::vector<int16_t> expected(references[static_cast<size_t>(c.link)].begin() + static_cast<long>(sample * 2),
                                      references[static_cast<size_t>(c.link)].end());
        for (size_t next = static_cast<size_t>(c.link) + 1; next < references.size(); ++next) {
            expected.insert(expected.end(), references[next].begin(), references[next].end());
        }
        std::vector<int16_t> decoded = media::DecodeAll(d, kRegion);
        ASSERT_EQ(decoded.size(), expected.size()) << c.percent;
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected.begin())) << c.percent;
    }
}

TEST(FlacDecoderTest, AnOggFlacStreamPlays)
{
    media::TempDir dir;
    const FileCase& c = kFiles[4];
    std::string path = dir.File(NameOf(c));
    ASSERT_TRUE(media::EncodeFlac(path, c.rate, c.channels, c.bits, kSeconds, c.options));
    FlacDecoder d;
    ASSERT_EQ(d.OpenMedia(LocalSource(path), nullptr), 1);
    EXPECT_EQ(d.Format()->sampleRate, static_cast<int32_t>(c.rate));
    ExpectReference(media::DecodeAll(d, kRegion), media::FlacToolSamples(path, c.bits), c.bits, path);
    EXPECT_EQ(d.Format()->totalSeconds, 3);  // a stream's length is the time played
}
