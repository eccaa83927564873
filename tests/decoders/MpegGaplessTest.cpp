// Gapless MP3: a sine sweep cut into parts, each encoded by lame, decoded one after another as
// the output reads the next medium of the same format (and through the engine, each next part
// opened without a stop while the one before still sounds): the parts join to the uncut sweep
// with neither a gap nor an overlap where LAME's extension records the delay and padding;
// without it, or with VEXACAST_GAPLESS=0, every frame plays as libmad decodes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/MediaKind.h"
#include "decoders/MpegDecoder.h"
#include "decoders/MpegStream.h"
#include "decoders/MpegTestMedia.h"
#include "engine/ControllerFixture.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// A logarithmic sweep from 100 Hz to 8 kHz, the channels a quarter turn apart: no stretch of it
// looks like another, so that a shift of one sample shows.
std::vector<int16_t> Sweep(uint32_t rate, int channels, double seconds)
{
    const double pi = 3.14159265358979323846;
    const double f0 = 100;
    const double f1 = 8000;
    const double k = std::log(f1 / f0) / seconds;
    auto frames = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double phase = 2 * pi * f0 * (std::exp(k * t) - 1) / k;
        for (int c = 0; c < channels; ++c) {
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(phase + c * pi / 2)));
        }
    }
    return samples;
}

std::vector<int16_t> ReadAll(MpegDecoder& adapter, size_t most = SIZE_MAX)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> region(16384);
    while (samples.size() < most) {
        uint32_t count = static_cast<uint32_t>(region.size());
        int32_t more = adapter.Read(region.data(), &count);
        size_t at = samples.size();
        samples.resize(at + count / 2);
        std::memcpy(samples.data() + at, region.data(), count / 2 * 2);
        if (more == 0) {
            break;
        }
    }
    return samples;
}

// The shift in frames (within ±range) at which `played` best matches `source` over the frames
// [from, from + frames) of source, its first channel compared.
long BestShift(const std::vector<int16_t>& source, const std::vector<int16_t>& played, int channels, size_t from,
               size_t frames, long range)
{
    long best = 0;
    double least = -1;
    for (long shift = -range; shift <= range; ++shift) {
        if (static_cast<long>(from) + shift < 0 ||
            (static_cast<long>(from + frames) + shift) * channels > static_cast<long>(played.size())) {
            continue;
        }
        double error = 0;
        for (size_t f = from; f < from + frames; ++f) {
            double d = source[f * channels] - played[static_cast<size_t>(static_cast<long>(f) + shift) * channels];
            error += d * d;
        }
        if (least < 0 || error < least) {
            least = error;
            best = shift;
        }
    }
    return best;
}

// The sweep cut at the frames given, each part encoded with the lame options into dir.
std::vector<std::string> Parts(const media::TempDir& dir, const std::vector<int16_t>& sweep, uint32_t rate,
                               int channels, const std::vector<size_t>& cuts, const std::string& options)
{
    std::vector<std::string> parts;
    for (size_t part = 0; part + 1 < cuts.size(); ++part) {
        std::vector<int16_t> piece(sweep.begin() + static_cast<long>(cuts[part] * channels),
                                   sweep.begin() + static_cast<long>(cuts[part + 1] * channels));
        std::string name = dir.File("part" + std::to_string(part));
        EXPECT_TRUE(media::WriteWav16(name + ".wav", rate, channels, piece));
        EXPECT_TRUE(media::Encode("lame --quiet " + options + " {in} {out}", name + ".wav", name + ".mp3"));
        parts.push_back(name + ".mp3");
    }
    return parts;
}

class MpegGaplessTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("VEXACAST_GAPLESS"); }
    void TearDown() override { ::unsetenv("VEXACAST_GAPLESS"); }

    std::vector<std::string> Parts(const std::vector<int16_t>& sweep, uint32_t rate, int channels,
                                   const std::vector<size_t>& cuts, const std::string& options)
    {
        return ::Parts(dir, sweep, rate, channels, cuts, options);
    }

    media::TempDir dir;
};

TEST_F(MpegGaplessTest, PartsOfASweepJoinToTheWhole)
{
    struct Case {
        const char* options;
        uint32_t rate;
        int channels;
    };
    const Case cases[] = {
        {"-b 192", 44100, 2},
        {"-V 2", 44100, 2},
        {"-b 64 -m m", 22050, 1},  // MPEG-2: frames of 576 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<int16_t> sweep = Sweep(c.rate, c.channels, 3.0);
        const size_t length = sweep.size() / static_cast<size_t>(c.channels);
        // Cuts at no frame boundary, as an album's tracks end.
        const std::vector<size_t> cuts = {0, length * 11 / 40 + 17, length * 31 / 40 + 3, length};
        std::vector<std::string> parts = Parts(sweep, c.rate, c.channels, cuts, c.options);
        std::vector<int16_t> joined;
        for (size_t part = 0; part < parts.size(); ++part) {
            SCOPED_TRACE(part);
            MpegDecoder adapter;
            ASSERT_EQ(adapter.Open(parts[part].c_str(), nullptr), 1);
            size_t frames = cuts[part + 1] - cuts[part];
            EXPECT_EQ(adapter.Format()->totalSeconds, static_cast<int32_t>(frames / c.rate));
            std::vector<int16_t> decoded = ReadAll(adapter);
            EXPECT_EQ(decoded.size(), frames * static_cast<size_t>(c.channels)) << "the part's own samples";
            joined.insert(joined.end(), decoded.begin(), decoded.end());
        }
        ASSERT_EQ(joined.size(), sweep.size());
        // In the middle of each part and across each join, the joined sound lies where the sweep's does.
        for (size_t at : {cuts[1] / 2, cuts[1] - 1000, (cuts[1] + cuts[2]) / 2, cuts[2] - 1000, length - 3000}) {
            EXPECT_EQ(BestShift(sweep, joined, c.channels, at, 2000, 600), 0) << "at frame " << at;
        }
    }
}

// The time of a gapless file starts at its first sample: a seek goes on from the sample of the
// time asked, within 0.1 s, and tells it.
TEST_F(MpegGaplessTest, ASeekCountsFromTheFirstSampleOfTheInput)
{
    std::vector<int16_t> sweep = Sweep(44100, 2, 6.0);
    const size_t length = sweep.size() / 2;
    for (const char* options : {"-V 2", "-b 128"}) {
        SCOPED_TRACE(options);
        std::vector<std::string> parts = Parts(sweep, 44100, 2, {0, length}, options);
        MpegDecoder adapter;
        ASSERT_EQ(adapter.Open(parts[0].c_str(), nullptr), 1);
        for (int32_t percent : {30, 75}) {
            adapter.Seek(percent, 100);
            int32_t told = adapter.Position();
            std::vector<int16_t> after = ReadAll(adapter, 2 * 2000);
            ASSERT_GE(after.size(), 2u * 2000);
            // Where the sound after the seek lies in the sweep, looked for 0.2 s either side.
            const auto target = static_cast<long>(length * percent / 100);
            std::vector<int16_t> around(sweep.begin() + 2 * (target - 8820), sweep.end());
            long heard = target - 8820 + BestShift(after, around, 2, 0, 500, 17640);
            EXPECT_NEAR(static_cast<double>(heard) / 44100, static_cast<double>(target) / 44100, 0.1) << percent;
            EXPECT_EQ(told, static_cast<int32_t>(heard / 44100)) << percent;
        }
    }
}

// What plays as before: a file without LAME's extension (lame -t writes none) with gapless
// playback, and one with it when VEXACAST_GAPLESS=0: every frame, as a bare libmad decode gives it.
TEST_F(MpegGaplessTest, WithoutTheExtensionOrTheSettingEveryFramePlays)
{
    std::vector<int16_t> sweep = Sweep(44100, 2, 1.0);
    const size_t length = sweep.size() / 2;
    struct Case {
        const char* options;
        const char* setting;
    };
    const Case cases[] = {{"-b 128 -t", nullptr}, {"-b 128", "0"}, {"-V 2", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.setting != nullptr ? " VEXACAST_GAPLESS=0" : ""));
        if (c.setting != nullptr) {
            ::setenv("VEXACAST_GAPLESS", c.setting, 1);
        } else {
            ::unsetenv("VEXACAST_GAPLESS");
        }
        std::vector<std::string> parts = Parts(sweep, 44100, 2, {0, length}, c.options);
        mpegtest::Pcm reference = mpegtest::DecodeReference(media::ReadFile(parts[0]));
        MpegDecoder adapter;
        ASSERT_EQ(adapter.Open(parts[0].c_str(), nullptr), 1);
        std::vector<int16_t> decoded = ReadAll(adapter);
        ASSERT_EQ(decoded.size(), reference.samples.size());
        EXPECT_LE(mpegtest::Compare(reference.samples, decoded).maxAbs, mpegtest::kDitherTolerance);
    }
}

// Two files joined into one (cat a.mp3 b.mp3): the first one's tag counts its own frames and
// bytes, not the file's, so the file plays on to its end; only the first one's delay is left out.
TEST_F(MpegGaplessTest, FilesJoinedIntoOnePlayToTheEnd)
{
    std::vector<int16_t> sweep = Sweep(44100, 2, 2.0);
    std::vector<std::string> parts = Parts(sweep, 44100, 2, {0, 44100, 88200}, "-b 128");
    std::vector<uint8_t> first = media::ReadFile(parts[0]);
    std::vector<uint8_t> joined = first;
    std::vector<uint8_t> second = media::ReadFile(parts[1]);
    joined.insert(joined.end(), second.begin(), second.end());
    ASSERT_TRUE(media::WriteFile(dir.File("joined.mp3"), joined));
    LameTag tag;
    ASSERT_TRUE(ParseLameTag(first.data(), first.size(), &tag));
    size_t lead = 1152 + tag.delay + MpegDecoder::kDecoderDelay;
    MpegDecoder adapter;
    ASSERT_EQ(adapter.Open(dir.File("joined.mp3").c_str(), nullptr), 1);
    std::vector<int16_t> decoded = ReadAll(adapter);
    EXPECT_EQ(decoded.size(), mpegtest::DecodeReference(joined).samples.size() - 2 * lead);
}

class MpegGaplessJoinTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ::unsetenv("VEXACAST_GAPLESS");
        ControllerTest::SetUp();
    }
};

// The engine's next medium of the same format follows the last sample of the one before in the
// open output: three parts of a 15 s sweep (22.05 kHz mono, so that a part of 5 s fits the
// output's buffer whole), each opened while the one before sounds, are heard as the uncut sweep.
TEST_F(MpegGaplessJoinTest, PartsOpenedOneAfterAnotherAreHeardAsTheWhole)
{
    const uint32_t rate = 22050;
    std::vector<int16_t> sweep = Sweep(rate, 1, 15.0);
    const size_t length = sweep.size();
    const std::vector<size_t> cuts = {0, length / 3 + 101, 2 * length / 3 - 77, length};
    std::vector<std::string> parts = ::Parts(dir, sweep, rate, 1, cuts, "-b 64 -m m");
    for (size_t part = 0; part < parts.size(); ++part) {
        int before = positions;
        controller.PostOpen(parts[part].c_str(), MediaKind::Mpeg);
        controller.PostPlay();
        if (part + 1 < parts.size()) {
            // A new count starts at 0, and the second heard of this part comes a second later:
            // the part has long been read whole, and four seconds of it still sound.
            ASSERT_TRUE(RunUntil([&] { return positions >= before + 2; }));
        }
    }
    ASSERT_TRUE(RunUntil([this] { return Seen(STATE_ENDED) == 1; }));
    Finish();
    EXPECT_EQ(FirstStates(4), (std::vector<int>{STATE_PLAYING, STATE_PLAYING, STATE_PLAYING, STATE_ENDED}));
    media::Wav wav;
    ASSERT_TRUE(media::ReadWav(Recording(), &wav));
    ASSERT_EQ(wav.sampleRate, rate);
    std::vector<int16_t> played = media::Samples16(wav);
    // Where the sweep starts in the recording, found near its first sound.
    auto start = static_cast<long>(media::FirstNonZero(played));
    ASSERT_LT(static_cast<size_t>(start), played.size());
    std::vector<int16_t> from(played.begin() + std::max(0L, start - 600), played.end());
    long offset = std::max(0L, start - 600) + BestShift(sweep, from, 1, 1000, 2000, 600);
    ASSERT_GE(offset, 0);
    std::vector<int16_t> heard(played.begin() + offset, played.end());
    ASSERT_GE(heard.size(), length);
    for (size_t at : {cuts[1] / 2, cuts[1] - 1000, cuts[1] - 10, (cuts[1] + cuts[2]) / 2, cuts[2] - 1000,
                      cuts[2] - 10, length - 3000}) {
        EXPECT_EQ(BestShift(sweep, heard, 1, at, 1000, 600), 0) << "at " << at * 1.0 / rate << " s";
    }
}

// LAME's extension behind the Xing or Info fields: the encoder's name, then at 21 bytes the
// delay and the padding, twelve bits each; what does not fit the frame, or names no encoder of
// LAME's, is no extension.
TEST(MpegLameTag, ReadsTheDelayAndPaddingBehindTheXingFields)
{
    // A layer III frame, MPEG-1 at 44.1 kHz, 128 kbit/s: 417 bytes, 32 of side information.
    auto frame = [](const char* tag, uint32_t flags, const char* encoder, uint32_t size) {
        std::vector<uint8_t> f(size, 0);
        f[0] = 0xFF;
        f[1] = 0xFB;
        f[2] = 0x90;
        f[3] = 0x00;
        size_t at = 36;
        std::memcpy(f.data() + at, tag, 4);
        for (int i = 0; i < 4; ++i) {
            f[at + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(flags >> (24 - 8 * i));
        }
        at += 8;
        if ((flags & 1) != 0) {
            f[at + 3] = 200;  // frames
            at += 4;
        }
        at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
        if (at + 24 <= f.size()) {
            std::memcpy(f.data() + at, encoder, std::min<size_t>(9, std::strlen(encoder)));
            f[at + 21] = 0x24;  // delay 0x240 = 576, padding 0x6A8 = 1704
            f[at + 22] = 0x06;
            f[at + 23] = 0xA8;
        }
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        uint32_t frames;
    };
    const Case cases[] = {
        {"Xing, all fields", frame("Xing", 0xF, "LAME3.100", 417), true, 200},
        {"Info, no table", frame("Info", 0x3, "LAME3.100", 417), true, 200},
        {"no frame count", frame("Xing", 0x6, "LAME3.99r", 417), true, 0},
        {"written through ffmpeg", frame("Info", 0xF, "Lavc58.13", 417), true, 200},
        {"another encoder", frame("Xing", 0xF, "GOGO", 417), false, 0},
        {"another tag", frame("VBRI", 0xF, "LAME3.100", 417), false, 0},
        {"cut before the counts", frame("Xing", 0xF, "LAME3.100", 36 + 8 + 112 + 23), false, 0},
        {"just long enough", frame("Xing", 0xF, "LAME3.100", 36 + 8 + 112 + 24), true, 200},
    };
    for (const Case& c : cases) {
        LameTag tag;
        tag.delay = 7;
        EXPECT_EQ(ParseLameTag(c.bytes.data(), c.bytes.size(), &tag), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(tag.frames, c.frames) << c.what;
            EXPECT_EQ(tag.delay, 576u) << c.what;
            EXPECT_EQ(tag.padding, 1704u) << c.what;
        } else {
            EXPECT_EQ(tag.delay, 7u) << "untouched: " << c.what;
        }
    }
}

}  // namespace
