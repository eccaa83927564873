// HLS segments taken apart: segments written by ffmpeg's HLS muxer (TS with AAC or MP3, fMP4 with
// its init section), packed audio with an ID3 head, and what is not a segment at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/AdtsHeader.h"
#include "input/Id3Frames.h"
#include "input/SegmentDemuxer.h"
#include "support/Media.h"

namespace vexacast {
namespace {

struct Collected final : SegmentSink {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> seconds;
    std::vector<std::vector<uint8_t>> tags;
    size_t stopAfter = SIZE_MAX;

    bool OnAudioFrame(const uint8_t* frame, size_t size, double at) override
    {
        frames.emplace_back(frame, frame + size);
        seconds.push_back(at);
        return frames.size() < stopAfter;
    }
    void OnId3Tag(const uint8_t* tag, size_t size) override { tags.emplace_back(tag, tag + size); }
};

// One segment of about 2 s of a 440 Hz tone, written by ffmpeg's HLS muxer into dir.
std::vector<uint8_t> MakeSegment(const media::TempDir& dir, const std::string& codec, const std::string& type,
                                 std::vector<uint8_t>* init)
{
    std::string extension = type == "fmp4" ? "m4s" : "ts";
    std::string command = "cd '" + dir.path() + "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=4 -c:a " + codec +
                          " -b:a 96k -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_type " + type +
                          " -hls_segment_filename 'seg%d." + extension + "' index.m3u8";
    if (!media::Run(command)) {
        return {};
    }
    if (init != nullptr) {
        *init = media::ReadFile(dir.path() + "/init.mp4");
    }
    return media::ReadFile(dir.path() + "/seg0." + extension);
}

bool AllAdts(const Collected& got)
{
    for (const auto& frame : got.frames) {
        AdtsHeader header;
        if (!ReadAdtsHeader(frame.data(), frame.size(), &header) || header.frameLength != frame.size() ||
            header.sampleRate != 44100) {
            return false;
        }
    }
    return true;
}

TEST(SegmentDemuxerTest, FfmpegSegmentsGiveWholeFramesInTimeOrder)
{
    struct Case {
        const char* codec;
        const char* type;
        SegmentContainer container;
        bool adts;
    } cases[] = {
        {"aac", "mpegts", SegmentContainer::TransportStream, true},
        {"libmp3lame", "mpegts", SegmentContainer::TransportStream, false},
        {"aac", "fmp4", SegmentContainer::Mp4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " in " + c.type);
        media::TempDir dir;
        std::vector<uint8_t> init;
        std::vector<uint8_t> segment = MakeSegment(dir, c.codec, c.type, c.container == SegmentContainer::Mp4 ? &init : nullptr);
        ASSERT_FALSE(segment.empty());
        ASSERT_EQ(SegmentContainerOf(segment.data(), segment.size(), !init.empty()), c.container);
        Collected got;
        SegmentDemuxer demuxer;
        ASSERT_EQ(demuxer.Demux(c.container, init.data(), init.size(), segment.data(), segment.size(), got),
                  DemuxResult::Done);
        // About two seconds: 1024 samples an AAC frame, 1152 an MP3 frame, at 44.1 kHz.
        double frameSeconds = (c.adts ? 1024.0 : 1152.0) / 44100;
        EXPECT_NEAR(got.frames.size() * frameSeconds, 2.0, 0.3);
        EXPECT_DOUBLE_EQ(got.seconds.front(), 0.0);
        for (size_t i = 1; i < got.seconds.size(); ++i) {
            ASSERT_NEAR(got.seconds[i] - got.seconds[i - 1], frameSeconds, 0.002) << "frame " << i;
        }
        if (c.adts) {
            EXPECT_TRUE(AllAdts(got));
        } else {
            for (const auto& frame : got.frames) {
                ASSERT_TRUE(frame.size() > 4 && frame[0] == 0xFF && (frame[1] & 0xE0) == 0xE0);
            }
        }
    }
}

TEST(SegmentDemuxerTest, PackedAudioHandsItsId3HeadOverAndThenItsFrames)
{
    media::TempDir dir;
    ASSERT_TRUE(media::Run("cd '" + dir.path() +
                           "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=2 -c:a aac -b:a 96k -f adts a.aac"));
    std::vector<uint8_t> adts = media::ReadFile(dir.path() + "/a.aac");
    // ID3v2.4 with a TIT2 frame: "Song".
    std::vector<uint8_t> segment = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 15, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 3, 'S', 'o', 'n', 'g'};
    segment.insert(segment.end(), adts.begin(), adts.end());
    ASSERT_EQ(SegmentContainerOf(segment.data(), segment.size(), false), SegmentContainer::PackedAac);
    Collected got;
    SegmentDemuxer demuxer;
    ASSERT_EQ(demuxer.Demux(SegmentContainer::PackedAac, nullptr, 0, segment.data(), segment.size(), got),
              DemuxResult::Done);
    ASSERT_EQ(got.tags.size(), 1u);
    EXPECT_EQ(ReadId3Tag(got.tags[0].data(), got.tags[0].size()).title, "Song");
    EXPECT_NEAR(got.frames.size() * 1024.0 / 44100, 2.0, 0.1);
    EXPECT_TRUE(AllAdts(got));
}

TEST(SegmentDemuxerTest, TheSinkCanStopIt)
{
    media::TempDir dir;
    std::vector<uint8_t> segment = MakeSegment(dir, "aac", "mpegts", nullptr);
    ASSERT_FALSE(segment.empty());
    Collected got;
    got.stopAfter = 3;
    SegmentDemuxer demuxer;
    EXPECT_EQ(demuxer.Demux(SegmentContainer::TransportStream, nullptr, 0, segment.data(), segment.size(), got),
              DemuxResult::Stopped);
    EXPECT_EQ(got.frames.size(), 3u);
}

TEST(SegmentDemuxerTest, WhatIsNoPlayableSegmentIsToldSo)
{
    media::TempDir dir;
    // A codec the decoders do not play, in a TS written by ffmpeg.
    ASSERT_TRUE(media::Run("cd '" + dir.path() +
                           "' && ffmpeg -loglevel error -f lavfi -i sine=f=440:d=1 -c:a ac3 -f mpegts a.ts"));
    std::vector<uint8_t> ac3 = media::ReadFile(dir.path() + "/a.ts");
    SegmentDemuxer demuxer;
    Collected got;
    EXPECT_EQ(demuxer.Demux(SegmentContainer::TransportStream, nullptr, 0, ac3.data(), ac3.size(), got),
              DemuxResult::Unsupported);
    EXPECT_EQ(demuxer.Codec(), "ac3");

    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    }
    EXPECT_EQ(SegmentContainerOf(noise.data(), noise.size(), false), SegmentContainer::Unknown);
    EXPECT_EQ(demuxer.Demux(SegmentContainer::Unknown, nullptr, 0, noise.data(), noise.size(), got),
              DemuxResult::Damaged);
    // TS packets that carry nothing: sync bytes and no tables.
    std::vector<uint8_t> empty(188 * 20, 0xFF);
    for (size_t at = 0; at < empty.size(); at += 188) {
        empty[at] = 0x47;
    }
    EXPECT_NE(demuxer.Demux(SegmentContainer::TransportStream, nullptr, 0, empty.data(), empty.size(), got),
              DemuxResult::Done);
    EXPECT_TRUE(got.frames.empty());
}

// The channels of each are those that ConfigChannels reads.
TEST(AdtsHeaderForConfigTest, MpegFourConfigurationsBecomeTheHeadersOfTheirFrames)
{
    struct Case {
        std::vector<uint8_t> config;
        bool ok;
        uint32_t profile, rate, channels;
    } cases[] = {
        {{0x12, 0x10}, true, 1, 44100, 2},                    // AAC-LC, 44.1 kHz, stereo
        {{0x11, 0x88}, true, 1, 48000, 1},                    // AAC-LC, 48 kHz, mono
        {{0x11, 0x88, 0x56, 0xE5, 0x00}, true, 1, 48000, 1},  // ... saying it has no SBR (ffmpeg's)
        {{0x2B, 0x92, 0x08, 0x00}, true, 1, 22050, 2},        // HE-AAC (explicit SBR): the core
        {{0xEB, 0x09, 0x88}, true, 1, 24000, 1},              // HE-AAC v2 (PS): the core, mono
        {{0x17, 0x80, 0x56, 0x22, 0x10}, true, 1, 44100, 2},  // rate written out
        {{0x12, 0x00}, false, 0, 0, 0},                       // channels from a program config element
        {{0xF8, 0x01, 0x08}, false, 0, 0, 8},                 // an escaped object type (above 31)
        {{0x12}, false, 0, 0, 0},                             // cut short
    };
    for (const Case& c : cases) {
        uint8_t header[AdtsHeader::kSize];
        ASSERT_EQ(AdtsHeaderForConfig(c.config.data(), c.config.size(), 300, header), c.ok)
            << int{c.config[0]} << " " << c.config.size();
        EXPECT_EQ(ConfigChannels(c.config.data(), c.config.size()), c.channels) << int{c.config[0]};
        if (!c.ok) {
            continue;
        }
        AdtsHeader read;
        ASSERT_TRUE(ReadAdtsHeader(header, sizeof(header), &read));
        EXPECT_EQ(read.frameLength, 307u);
        EXPECT_EQ(read.profile, c.profile);
        EXPECT_EQ(read.sampleRate, c.rate);
        EXPECT_EQ(read.channels, c.channels);
    }
    uint8_t header[AdtsHeader::kSize];
    EXPECT_FALSE(AdtsHeaderForConfig(cases[0].config.data(), 2, 8192, header)) << "longer than 13 bits tell";
}

}  // namespace
}  // namespace vexacast
