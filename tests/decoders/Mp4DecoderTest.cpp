// The MP4 decoder on files from ffmpeg's muxer and AAC encoder (the movie box at the end, at the
// front, fragmented; an iTunSMPB tag in place of an edit list; HE-AAC copied in from ADTS),
// checked against ffmpeg's decode of the same files and the lengths its container records; files
// it refuses, and what the box walk finds in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "decoders/DecodedSamples.h"
#include "decoders/HeAacMedia.h"
#include "decoders/Mp4Decoder.h"
#include "decoders/Mp4Tracks.h"
#include "support/Comparison.h"
#include "support/Media.h"

using namespace vexacast;
using media::DecodeAll;

namespace {

constexpr size_t kEdgeFrames = 2048;

struct Fixtures {
    media::TempDir dir;
    std::string stereo, front, fragmented, tagged, mono48, heV1, heV2;
    std::string wideData, video, alac, ac3, ac3WithVideo, notMp4, cutMovie, cutData;
};
Fixtures* g_files = nullptr;

// ffmpeg's AAC encoder at 128 kbit/s into an MP4 of the muxer's options.
bool EncodeMp4(const std::string& wav, const std::string& path, const std::string& options)
{
    return media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a 128k " + options + " {out}", wav, path);
}

class Mp4Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_files = new Fixtures;
        Fixtures& f = *g_files;
        std::string wav = f.dir.File("stereo.wav");
        ASSERT_TRUE(media::WriteWav16(wav, 44100, 2, media::Signal(44100, 2, 6.0)));
        f.stereo = f.dir.File("stereo.m4a");
        f.front = f.dir.File("front.m4a");
        f.fragmented = f.dir.File("fragmented.mp4");
        f.tagged = f.dir.File("tagged.m4a");
        ASSERT_TRUE(EncodeMp4(wav, f.stereo, ""));
        ASSERT_TRUE(EncodeMp4(wav, f.front, "-movflags +faststart"));
        ASSERT_TRUE(EncodeMp4(wav, f.fragmented, "-movflags frag_keyframe+empty_moov"));
        // The encoder's priming of 1,024 samples and the length told by a tag instead of an edit
        // list, as older encoders write them.
        ASSERT_TRUE(EncodeMp4(wav, f.tagged,
                              "-use_editlist 0 -movflags use_metadata_tags -metadata "
                              "iTunSMPB=' 00000000 00000400 00000268 0000000000040998 00000000'"));
        std::string mono = f.dir.File("mono48.wav");
        ASSERT_TRUE(media::WriteWav16(mono, 48000, 1, media::Signal(48000, 1, 3.0)));
        f.mono48 = f.dir.File("mono48.m4b");
        ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a 64k -f ipod {out}", mono,
                                  f.mono48));
        f.heV1 = f.dir.File("he-v1.m4a");
        f.heV2 = f.dir.File("he-v2.m4a");
        for (auto [path, version, rate] : {std::tuple{f.heV1, media::HeAac::V1Mono, 44100u},
                                           std::tuple{f.heV2, media::HeAac::V2, 48000u}}) {
            std::string adts = path + ".aac";
            ASSERT_TRUE(media::EncodeHeAac(adts, version, rate, 4.0));
            ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -c copy {out}", adts, path));
        }
        // What holds no AAC.
        const std::string video = "-f lavfi -i testsrc=size=64x48:rate=10:duration=1";
        f.video = f.dir.File("video.mp4");
        f.alac = f.dir.File("alac.m4a");
        f.ac3 = f.dir.File("ac3.mp4");
        f.ac3WithVideo = f.dir.File("ac3-video.mp4");
        ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y " + video + " -c:v mpeg4 {out}", "", f.video));
        ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -t 1 -c:a alac {out}", wav, f.alac));
        ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -t 1 -c:a ac3 {out}", wav, f.ac3));
        ASSERT_TRUE(media::Encode("ffmpeg -nostdin -loglevel error -y " + video + " -i {in} -t 1 -c:v mpeg4 -c:a ac3 {out}", wav,
                                  f.ac3WithVideo));
        f.notMp4 = f.dir.File("text.m4a");
        ASSERT_TRUE(media::WriteFile(f.notMp4, std::vector<uint8_t>(70000, 'a')));
        // Half of each: a movie box at the end is lost with the second half; one at the front
        // keeps the first half of the sound playable.
        std::vector<uint8_t> bytes = media::ReadFile(f.stereo);
        f.cutMovie = f.dir.File("cut-movie.m4a");
        ASSERT_TRUE(media::WriteFile(f.cutMovie, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
        // The 8-byte free box that ffmpeg writes before the mdat, taken into the mdat's header
        // for a 64-bit size, as files over 4 GB have it: no data moves.
        std::vector<uint8_t> wide = bytes;
        ASSERT_EQ(std::string(wide.begin() + 32, wide.begin() + 36), "free");
        uint64_t mdatSize = (uint64_t{wide[36]} << 24 | uint64_t{wide[37]} << 16 | uint64_t{wide[38]} << 8 | wide[39]) + 8;
        const uint8_t header[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, static_cast<uint8_t>(mdatSize >> 24),
                                    static_cast<uint8_t>(mdatSize >> 16), static_cast<uint8_t>(mdatSize >> 8),
                                    static_cast<uint8_t>(mdatSize)};
        std::copy(std::begin(header), std::end(header), wide.begin() + 28);
        f.wideData = f.dir.File("wide-data.m4a");
        ASSERT_TRUE(media::WriteFile(f.wideData, wide));
        bytes = media::ReadFile(f.front);
        f.cutData = f.dir.File("cut-data.m4a");
        ASSERT_TRUE(media::WriteFile(f.cutData, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
    }
    void TearDown() override { delete g_files; }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Mp4Environment);

// The audio track's duration in its own time base (samples at its rate in these files), as the
// container records it.
long ContainerFrames(const std::string& path)
{
    std::string out = path + ".duration";
    if (!media::Run("(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 '" + path +
                    "' > '" + out + "')")) {
        return -1;
    }
    std::vector<uint8_t> text = media::ReadFile(out);
    return std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
}

// ffmpeg's decode, its channels as the decoder gives them (ffmpeg gives mono HE-AAC as two alike).
std::vector<int16_t> Reference(const std::string& path, int channels)
{
    std::vector<int16_t> reference = media::FfmpegSamples(path);
    if (channels == 1 && path == g_files->heV1) {
        std::vector<int16_t> left;
        for (size_t i = 0; i < reference.size(); i += 2) {
            left.push_back(reference[i]);
        }
        reference = left;
    }
    return reference;
}

// Where the edit list tells the priming, the sound is the container's length to the sample and
// begins where ffmpeg's decode (which honours the edit list) begins; without it, it is the
// container's length less the first packet, whose frame libfaad2 does not give (it has nothing
// to overlap with), and ffmpeg's decode less that packet. An iTunSMPB tag in place of the edit
// list tells the same.
TEST(Mp4DecoderTest, DecodesAsFfmpegDoesForTheContainersLength)
{
    struct Case {
        std::string path;
        int32_t rate;
        int32_t stereo;
        int32_t kbps;
        int32_t seconds;
        long firstPacket;  // frames not heard of the container's length: 0 where the priming is known
    };
    for (const Case& c : {Case{g_files->stereo, 44100, 1, 128, 6, 0}, Case{g_files->front, 44100, 1, 128, 6, 0},
                          Case{g_files->fragmented, 44100, 1, 128, 6, 1024}, Case{g_files->mono48, 48000, 0, 64, 3, 0},
                          Case{g_files->heV1, 44100, 0, 34, 4, 2048}, Case{g_files->heV2, 48000, 1, 34, 4, 2048}}) {
        Mp4Decoder d;
        ASSERT_EQ(d.Open(c.path.c_str()), 1) << c.path;
        const AudioFormat* format = d.Format();
        EXPECT_EQ(format->sampleRate, c.rate) << c.path;
        EXPECT_EQ(format->stereo, c.stereo) << c.path;
        EXPECT_EQ(format->sixteenBit, 1) << c.path;
        EXPECT_EQ(format->totalSeconds, c.seconds) << c.path;
        EXPECT_NEAR(format->bitrateKbps, c.kbps, c.kbps / 5) << c.path;
        int channels = c.stereo != 0 ? 2 : 1;
        std::vector<int16_t> decoded = DecodeAll(d, c.path == g_files->stereo ? 4099 : 16384);
        EXPECT_EQ(d.Position(), c.seconds) << c.path;
        EXPECT_EQ(static_cast<long>(decoded.size()) / channels, ContainerFrames(c.path) - c.firstPacket) << c.path;

        std::vector<int16_t> reference = Reference(c.path, channels);
        media::Agreement agreement = media::Agree(decoded, reference, channels, kEdgeFrames);
        ASSERT_TRUE(agreement.found) << c.path;
        EXPECT_EQ(agreement.offset, -c.firstPacket) << c.path;
        EXPECT_LE(agreement.rms, 2.0) << c.path;
    }
    // The same frames, their priming and length told by an edit list or by a tag.
    Mp4Decoder edited;
    Mp4Decoder tagged;
    ASSERT_EQ(edited.Open(g_files->stereo.c_str()), 1);
    ASSERT_EQ(tagged.Open(g_files->tagged.c_str()), 1);
    EXPECT_EQ(DecodeAll(tagged), DecodeAll(edited));
}

TEST(Mp4DecoderTest, WithoutGaplessThePrimingAndPaddingPlayAsFfmpegGivesThem)
{
    setenv("VEXACAST_GAPLESS", "0", 1);
    for (const std::string& path : {g_files->stereo, g_files->tagged}) {
        Mp4Decoder d;
        ASSERT_EQ(d.Open(path.c_str()), 1) << path;
        EXPECT_EQ(d.Format()->totalSeconds, 6) << path;
        std::vector<int16_t> decoded = DecodeAll(d);
        // All but the first packet: ffmpeg passes over it by the edit list, and keeps the padding.
        std::vector<int16_t> reference = media::FfmpegSamples(g_files->stereo);
        EXPECT_EQ(decoded.size(), reference.size()) << path;
        media::Agreement agreement = media::Agree(decoded, reference, 2, kEdgeFrames);
        EXPECT_TRUE(agreement.found) << path;
        EXPECT_EQ(agreement.offset, 0) << path;
    }
    unsetenv("VEXACAST_GAPLESS");
}

// The root mean square of the difference, sample by sample, in LSB.
double RmsDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        double d = a[i] - b[i];
        sum += d * d;
    }
    return a.empty() ? 0 : std::sqrt(sum / static_cast<double>(a.size()));
}

// A seek to a fraction of the container's length lands on that sample: from there on, what plays
// is what a decode from the start gives there, and the position told is the target's. Not to the
// bit: the noise that the encoder's perceptual noise substitution asks for (and HE-AAC's band
// replication) comes from a generator whose state a decode from the start has carried further;
// one sample early or late differs by far more.
TEST(Mp4DecoderTest, ASeekLandsOnTheSampleOfTheContainersLength)
{
    for (const std::string& path : {g_files->stereo, g_files->fragmented, g_files->mono48, g_files->heV2}) {
        Mp4Decoder d;
        ASSERT_EQ(d.Open(path.c_str()), 1) << path;
        const int channels = d.Format()->stereo != 0 ? 2 : 1;
        const int64_t rate = d.Format()->sampleRate;
        std::vector<int16_t> whole = DecodeAll(d);
        const long length = ContainerFrames(path);
        ASSERT_GT(length, 0) << path;
        // The first sample decoded, where the container has no priming to pass over.
        const long first = length - static_cast<long>(whole.size()) / channels;
        for (int32_t position : {50, 1, 99, 0, 100, 37}) {
            d.Seek(position, 100);
            auto target = static_cast<long>(position / 100.0 * static_cast<double>(length));
            EXPECT_EQ(d.Position(), target / rate) << path << " " << position;
            std::vector<int16_t> rest = DecodeAll(d);
            size_t from = static_cast<size_t>(std::max(target, first) - first) * channels;
            std::vector<int16_t> expected(whole.begin() + static_cast<long>(from), whole.end());
            // The sound ends at the container's length: as many samples as from the target on.
            ASSERT_EQ(rest.size(), expected.size()) << path << " " << position;
            if (rest.size() > size_t{4096} * channels) {
                EXPECT_LE(RmsDifference(rest, expected), 16.0) << path << " " << position;
                std::vector<int16_t> late(rest.begin() + channels, rest.end());
                EXPECT_GT(RmsDifference(late, expected), 100.0) << path << " " << position;
            }
        }
    }
}

// What the box walk finds in each file, and whether the decoder opens it.
TEST(Mp4DecoderTest, WhatHoldsNoAacTrackDoesNotOpen)
{
    struct Case {
        std::string path;
        bool opens;
        bool isMp4;
        std::vector<std::string> tracks;  // handler and codec name of each
    };
    media::TempDir dir;
    std::string empty = dir.File("empty.m4a");
    ASSERT_TRUE(media::WriteFile(empty, {}));
    const Case cases[] = {
        {g_files->stereo, true, true, {"soun AAC-LC"}},
        {g_files->fragmented, true, true, {"soun AAC-LC"}},
        {g_files->heV2, true, true, {"soun AAC-LC"}},  // its band replication is found in its frames
        {g_files->cutData, true, true, {"soun AAC-LC"}},
        {g_files->wideData, true, true, {"soun AAC-LC"}},
        {g_files->video, false, true, {"vide MPEG-4 Part 2"}},
        {g_files->alac, false, true, {"soun ALAC"}},
        {g_files->ac3, false, true, {"soun AC-3"}},
        {g_files->ac3WithVideo, false, true, {"vide MPEG-4 Part 2", "soun AC-3"}},
        {g_files->cutMovie, false, false, {}},
        {g_files->notMp4, false, false, {}},
        {empty, false, false, {}},
        {dir.File("missing.m4a"), false, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = media::ReadFile(c.path);
        Mp4Contents contents = ReadMp4Bytes(bytes.data(), bytes.size());
        EXPECT_EQ(contents.isMp4, c.isMp4) << c.path;
        std::vector<std::string> tracks;
        for (const Mp4Track& track : contents.tracks) {
            tracks.push_back(std::string(track.handler) + " " + track.CodecName());
            EXPECT_EQ(track.IsAac(), track.CodecName() == "AAC-LC") << c.path;
        }
        EXPECT_EQ(tracks, c.tracks) << c.path;

        Mp4Decoder d;
        EXPECT_EQ(d.Open(c.path.c_str()), c.opens ? 1 : 0) << c.path;
        uint8_t region[4096];
        uint32_t count = sizeof region;
        if (c.opens) {
            EXPECT_EQ(d.Read(region, &count), 1) << c.path;
            EXPECT_EQ(count, sizeof region) << c.path;
        } else {
            EXPECT_EQ(d.Read(region, &count), 0) << c.path;
            EXPECT_EQ(count, 0u) << c.path;
        }
    }
    // The times of the sample table and of the edit list, as ffmpeg wrote them: 6 s and the
    // encoder's priming, an edit from the end of the priming for 6,000 ms.
    std::vector<uint8_t> bytes = media::ReadFile(g_files->stereo);
    Mp4Contents contents = ReadMp4Bytes(bytes.data(), bytes.size());
    ASSERT_EQ(contents.tracks.size(), 1u);
    EXPECT_EQ(contents.movieTimeScale, 1000u);
    EXPECT_EQ(contents.tracks[0].timeScale, 44100u);
    EXPECT_EQ(contents.tracks[0].duration, 264600u + 1024u);
    EXPECT_EQ(contents.tracks[0].editStart, 1024);
    EXPECT_EQ(contents.tracks[0].editDuration, 6000u);
    bytes = media::ReadFile(g_files->fragmented);
    contents = ReadMp4Bytes(bytes.data(), bytes.size());
    ASSERT_EQ(contents.tracks.size(), 1u);
    EXPECT_EQ(contents.tracks[0].editStart, -1);

    // The first half of a file whose movie box is at the front plays, to where its data stops.
    Mp4Decoder d;
    ASSERT_EQ(d.Open(g_files->cutData.c_str()), 1);
    size_t frames = DecodeAll(d).size() / 2;
    EXPECT_GT(frames, 44100u * 2);
    EXPECT_LT(frames, 44100u * 4);
}

}  // namespace

namespace {

// The root mean square of a stretch of frames of an interleaved stereo signal.
double StretchRms(const std::vector<int16_t>& samples, size_t from, size_t frames)
{
    double sum = 0;
    for (size_t i = from * 2; i < (from + frames) * 2; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(frames * 2));
}

}  // namespace

// One signal cut into three files, as an album of a live recording is, each encoded on its own:
// played one after the other, they join into the signal without a gap or an overlap (each plays
// its part to the sample, the encoder's priming and padding left out).
TEST(Mp4DecoderTest, PartsOfOneSignalJoinWithoutGapOrOverlap)
{
    media::TempDir dir;
    const std::vector<int16_t> signal = media::Signal(44100, 2, 9.0);
    const size_t cuts[] = {0, 136771, 268003, signal.size() / 2};
    std::vector<int16_t> joined;
    for (int i = 0; i < 3; ++i) {
        std::vector<int16_t> part(signal.begin() + static_cast<long>(cuts[i] * 2),
                                  signal.begin() + static_cast<long>(cuts[i + 1] * 2));
        std::string wav = dir.File("part" + std::to_string(i) + ".wav");
        std::string path = dir.File("part" + std::to_string(i) + ".m4a");
        ASSERT_TRUE(media::WriteWav16(wav, 44100, 2, part));
        ASSERT_TRUE(EncodeMp4(wav, path, ""));
        Mp4Decoder d;
        ASSERT_EQ(d.Open(path.c_str()), 1);
        std::vector<int16_t> decoded = DecodeAll(d);
        EXPECT_EQ(decoded.size(), part.size()) << i;
        // Its sound is its part from its first sample on.
        media::Agreement agreement = media::Agree(decoded, part, 2, kEdgeFrames, 1024);
        EXPECT_TRUE(agreement.found) << i;
        EXPECT_EQ(agreement.offset, 0) << i;
        joined.insert(joined.end(), decoded.begin(), decoded.end());
    }
    ASSERT_EQ(joined.size(), signal.size());
    // Nothing falls silent at the joins: the sound on either side is as loud as the signal there.
    for (size_t cut : {cuts[1], cuts[2]}) {
        for (size_t from = cut - 1024; from < cut + 1024; from += 256) {
            double ratio = StretchRms(joined, from, 256) / StretchRms(signal, from, 256);
            EXPECT_GT(ratio, 0.7) << from;
            EXPECT_LT(ratio, 1.5) << from;
        }
    }
}
