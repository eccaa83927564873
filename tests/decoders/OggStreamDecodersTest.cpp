// The Opus adapter and the Ogg Vorbis stream adapter on real files from opusenc and oggenc:
// checked against ffmpeg's and oggdec's decodes, across the links of chained streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "decoders/DecodedSamples.h"
#include "decoders/DecoderTable.h"
#include "decoders/FlacMedia.h"
#include "decoders/LinkTitle.h"
#include "decoders/OggMedia.h"
#include "decoders/OpusDecoder.h"
#include "decoders/VorbisStreamDecoder.h"
#include "input/MediaSource.h"
#include "support/Comparison.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

bool EncodeOpus(const std::string& path, uint32_t rate, int channels, double seconds, const std::string& title)
{
    std::string wav = path + ".wav";
    return media::WriteWav16(wav, rate, channels, media::Signal(rate, channels, seconds)) &&
           media::Run("opusenc --quiet --bitrate 96 --title '" + title + "' --artist 'Test Artist' '" + wav + "' '" +
                      path + "'");
}

template <class Kind>
std::unique_ptr<Kind> Make()
{
    return std::make_unique<Kind>();
}

constexpr uint32_t kRegion = 8192;  // bytes a read

TEST(OggStreamDecodersTest, OpusFilesDecodeAsFfmpegDoesAt48kHz)
{
    media::TempDir dir;
    struct Case {
        int channels;
        uint32_t rate;  // of the signal encoded; Opus plays at 48 kHz whatever it was
    };
    for (const Case& c : {Case{2, 48000}, Case{1, 44100}}) {
        std::string path = dir.File("t" + std::to_string(c.channels) + ".opus");
        ASSERT_TRUE(EncodeOpus(path, c.rate, c.channels, 4.0, "One"));
        auto d = Make<OpusDecoder>();
        ASSERT_EQ(d->Open(path.c_str(), nullptr), 1);
        EXPECT_EQ(d->Format()->sampleRate, 48000);
        EXPECT_EQ(d->Format()->stereo, c.channels == 2 ? 1 : 0);
        EXPECT_EQ(d->Format()->totalSeconds, 4);
        // The file's bytes over its length (opusenc's rate is a target it may exceed).
        double kbps = static_cast<double>(media::ReadFile(path).size()) * 8 / 4.0 / 1000;
        EXPECT_NEAR(d->Format()->bitrateKbps, kbps, kbps / 10) << path;
        std::vector<int16_t> decoded = media::DecodeAll(*d, kRegion);
        EXPECT_EQ(d->Position(), 4);
        // Through libopus, as opusfile decodes: ffmpeg's own Opus decoder is another implementation.
        media::Agreement agreement = media::Agree(decoded, media::FfmpegSamples(path, "libopus"), c.channels, 960);
        ASSERT_TRUE(agreement.found) << path;
        EXPECT_LE(agreement.rms, 2.0) << path;
    }
}

// A cover picture of 1.1 MB in the comment header: the bit rate told is the audio's, as the file
// without it tells.
TEST(OggStreamDecodersTest, AnOpusFilesBitRateCountsItsAudioAlone)
{
    media::TempDir dir;
    // A JPEG as opusenc reads one: its start, a frame header with the size, and noise for data.
    std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 100, 0, 100, 1, 1, 0x11, 0};
    uint32_t x = 5;
    while (picture.size() < 1100000) {
        x = x * 1664525u + 1013904223u;
        picture.push_back(static_cast<uint8_t>((x >> 24) % 255));
    }
    picture.insert(picture.end(), {0xFF, 0xD9});
    ASSERT_TRUE(media::WriteFile(dir.File("cover.jpg"), picture));
    std::string wav = dir.File("song.wav");
    ASSERT_TRUE(media::WriteWav16(wav, 48000, 2, media::Signal(48000, 2, 6.0)));
    std::vector<int32_t> told;
    for (const char* options : {"", "--picture cover.jpg"}) {
        std::string path = dir.File(std::string("song") + (options[0] != '\0' ? "-cover" : "") + ".opus");
        ASSERT_TRUE(media::Run("cd '" + dir.path() + "' && opusenc --quiet --bitrate 96 --hard-cbr " + options + " song.wav '" +
                               path + "'"));
        auto d = Make<OpusDecoder>();
        ASSERT_EQ(d->Open(path.c_str(), nullptr), 1);
        told.push_back(d->Format()->bitrateKbps);
    }
    EXPECT_NEAR(told[0], 96, 2);
    EXPECT_EQ(told[1], told[0]) << "the picture is not sound";
}

TEST(OggStreamDecodersTest, AChainedOpusFilePlaysOnAcrossItsLinksAndSeeks)
{
    media::TempDir dir;
    std::string first = dir.File("first.opus");
    std::string second = dir.File("second.opus");
    std::string chained = dir.File("chained.opus");
    ASSERT_TRUE(EncodeOpus(first, 48000, 2, 2.0, "One"));
    ASSERT_TRUE(EncodeOpus(second, 48000, 1, 2.0, "Two"));
    ASSERT_TRUE(media::ChainOgg(first, second, chained));
    auto d = Make<OpusDecoder>();
    ASSERT_EQ(d->Open(chained.c_str(), nullptr), 1);
    EXPECT_EQ(d->Format()->stereo, 1);  // as the first link; the second is mixed to it
    EXPECT_EQ(d->Format()->totalSeconds, 4);
    std::vector<int16_t> all = media::DecodeAll(*d, kRegion);
    EXPECT_NEAR(static_cast<double>(all.size()) / 2, 4.0 * 48000, 960);
    d->Seek(75, 100);
    EXPECT_EQ(d->Position(), 3);
    std::vector<int16_t> rest = media::DecodeAll(*d, kRegion);
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2, 1.0 * 48000, 960);
}

TEST(OggStreamDecodersTest, AChainedVorbisStreamPlaysEveryLinkInItsOwnFormat)
{
    media::TempDir dir;
    std::string first = dir.File("first.ogg");
    std::string second = dir.File("second.ogg");
    std::string chained = dir.File("chained.ogg");
    ASSERT_TRUE(media::EncodeOgg(first, 44100, 2, 2.0, 1));
    ASSERT_TRUE(media::EncodeOgg(second, 22050, 1, 2.0, 2));
    ASSERT_TRUE(media::ChainOgg(first, second, chained));
    std::vector<int16_t> expectedFirst = media::OggdecSamples(first);
    std::vector<int16_t> expectedSecond = media::OggdecSamples(second);
    ASSERT_FALSE(expectedFirst.empty());

    // Read as a stream is: once through, no seeking.
    auto d = Make<VorbisStreamDecoder>();
    ASSERT_EQ(d->Open(chained.c_str(), nullptr), 1);
    std::vector<AudioFormat> formats;
    std::vector<int16_t> all = media::DecodeAll(*d, kRegion, &formats);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].sampleRate, 44100);
    EXPECT_EQ(formats[0].stereo, 1);
    EXPECT_EQ(formats[1].sampleRate, 22050);
    EXPECT_EQ(formats[1].stereo, 0);
    // Both links whole and exact: vorbisfile decodes both, as oggdec does.
    std::vector<int16_t> expected = expectedFirst;
    expected.insert(expected.end(), expectedSecond.begin(), expectedSecond.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(d->Position(), 4);
}

// A chained stream whose links change codec (a local source stands in): each decoder plays its
// codec's links and hands the stream on at the first page of another codec's link, to the decoder
// that the link's kind names, which plays it from there as the tools decode it, its position going
// on from the stream's.
TEST(OggStreamDecodersTest, EachLinkOfAnotherCodecGoesOnInItsCodecsDecoder)
{
    struct Link {
        MediaKind kind;
        uint32_t rate;
    };
    const std::vector<std::vector<Link>> chains = {
        {{MediaKind::VorbisStream, 44100}, {MediaKind::Flac, 22050}, {MediaKind::Opus, 48000},
         {MediaKind::VorbisStream, 32000}},
        {{MediaKind::Flac, 44100}, {MediaKind::Opus, 48000}, {MediaKind::Flac, 16000}, {MediaKind::VorbisStream, 22050}},
    };
    media::TempDir dir;
    for (const std::vector<Link>& chain : chains) {
        std::vector<uint8_t> bytes;
        std::vector<std::vector<int16_t>> references;
        for (size_t i = 0; i < chain.size(); ++i) {
            const Link& link = chain[i];
            std::string path = dir.File("link" + std::to_string(i) + ".ogg");
            std::string serial = std::to_string(i + 1);
            std::vector<int16_t> reference;
            if (link.kind == MediaKind::Flac) {
                ASSERT_TRUE(media::EncodeFlac(path, link.rate, 2, 16, 1.0, "--ogg --serial-number=" + serial));
                std::vector<int32_t> decoded = media::FlacToolSamples(path, 16);
                reference.assign(decoded.begin(), decoded.end());
            } else if (link.kind == MediaKind::Opus) {
                std::string wav = path + ".wav";
                ASSERT_TRUE(media::WriteWav16(wav, link.rate, 2, media::Signal(link.rate, 2, 1.0)));
                ASSERT_TRUE(media::Run("opusenc --quiet --bitrate 96 --serial " + serial + " '" + wav + "' '" + path + "'"));
                ASSERT_TRUE(media::Run("opusdec --quiet --no-dither '" + path + "' '" + path + ".decoded.wav'"));
                media::Wav decoded;
                ASSERT_TRUE(media::ReadWav(path + ".decoded.wav", &decoded));
                reference = media::Samples16(decoded);
            } else {
                ASSERT_TRUE(media::EncodeOgg(path, link.rate, 2, 1.0, static_cast<int>(i + 1)));
                reference = media::OggdecSamples(path);
            }
            ASSERT_FALSE(reference.empty());
            references.push_back(reference);
            std::vector<uint8_t> file = media::ReadFile(path);
            bytes.insert(bytes.end(), file.begin(), file.end());
        }
        std::string chained = dir.File("chained.ogg");
        ASSERT_TRUE(media::WriteFile(chained, bytes));
        auto media = std::make_unique<MediaSource>();
        media->Open(chained.c_str(), nullptr, true);
        MediaKind kind = chain[0].kind;
        for (size_t i = 0; i < chain.size(); ++i) {
            ASSERT_EQ(kind, chain[i].kind) << i;
            std::unique_ptr<Decoder> d = CreateDecoder(kind);
            ASSERT_EQ(d->OpenMedia(std::move(media), nullptr), 1) << i;
            EXPECT_EQ(d->Format()->sampleRate, static_cast<int32_t>(chain[i].rate)) << i;
            std::vector<int16_t> decoded = media::DecodeAll(*d, kRegion);
            // A second a link: the stream's time goes on from decoder to decoder.
            EXPECT_EQ(d->Position(), static_cast<int32_t>(i + 1)) << i;
            d->Close();
            const std::vector<int16_t>& reference = references[i];
            ASSERT_EQ(decoded.size(), reference.size()) << i;
            int worst = 0;
            for (size_t k = 0; k < decoded.size(); ++k) {
                worst = std::max(worst, std::abs(decoded[k] - reference[k]));
            }
            // Exact but for Opus, which opusdec rounds from floats of its own.
            EXPECT_LE(worst, kind == MediaKind::Opus ? 2 : 0) << i;
            media = d->TakeNextLink();
            if (i + 1 < chain.size()) {
                ASSERT_NE(media, nullptr) << i;
                kind = media->StreamKind();
            }
        }
        EXPECT_EQ(media, nullptr);  // the last link ends the stream
    }
}

TEST(OggStreamDecodersTest, WhatIsNoOggStreamOfItsCodecDoesNotOpen)
{
    media::TempDir dir;
    std::string vorbis = dir.File("v.ogg");
    std::string opus = dir.File("o.opus");
    std::string text = dir.File("text.ogg");
    ASSERT_TRUE(media::EncodeOgg(vorbis, 8000, 1, 0.5));
    ASSERT_TRUE(EncodeOpus(opus, 48000, 1, 0.5, "x"));
    ASSERT_TRUE(media::WriteFile(text, std::vector<uint8_t>(5000, 'x')));
    for (const std::string& path : {opus, text, dir.File("missing.ogg")}) {
        EXPECT_EQ(Make<VorbisStreamDecoder>()->Open(path.c_str(), nullptr), 0) << path;
    }
    for (const std::string& path : {vorbis, text, dir.File("missing.opus")}) {
        EXPECT_EQ(Make<OpusDecoder>()->Open(path.c_str(), nullptr), 0) << path;
    }
}

TEST(OggStreamDecodersTest, ALinksTitleIsToldAsAnIcyTitleIs)
{
    struct Case {
        const char* artist;
        const char* title;
        const char* told;
    };
    for (const Case& c : {Case{"Artist", "Song", "StreamTitle='Artist - Song';"},
                          Case{nullptr, "Song", "StreamTitle='Song';"}, Case{"Artist", "", "StreamTitle='Artist';"},
                          Case{"", nullptr, ""}}) {
        EXPECT_EQ(LinkTitle(c.artist, c.title), c.told);
    }
}

}  // namespace
