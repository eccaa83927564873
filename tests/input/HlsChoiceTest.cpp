// Which variant, which rendition, which segment first, and when to reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/HlsLiveEdge.h"
#include "input/HlsPlaylist.h"
#include "input/HlsVariantChoice.h"

using namespace vexacast;

namespace {

HlsMasterPlaylist Master(const std::string& body)
{
    HlsPlaylist playlist = ReadHlsPlaylist("#EXTM3U\n" + body);
    EXPECT_EQ(playlist.error, HlsError::None) << body;
    EXPECT_TRUE(playlist.master) << body;
    return playlist.masterPlaylist;
}

std::string Variant(uint64_t bandwidth, const std::string& codecs, const std::string& uri)
{
    return "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(bandwidth) +
           (codecs.empty() ? "" : ",CODECS=\"" + codecs + "\"") + "\n" + uri + "\n";
}

TEST(IsDecodableHlsCodec, TheAudioTheModuleDecodes)
{
    for (const char* codec : {"mp4a.40.2", "mp4a.40.5", "mp4a.40.29", "mp4a.40.34", "mp4a.6B", "mp4a.69", "MP4A.40.2",
                              "mp4a.6b"}) {
        EXPECT_TRUE(IsDecodableHlsCodec(codec)) << codec;
        EXPECT_FALSE(IsVideoHlsCodec(codec)) << codec;
    }
    for (const char* codec : {"mp4a.40.42", "mp4a.40.23", "ac-3", "ec-3", "opus", "fLaC", "mp4a.40", "mp4a.40.2x"}) {
        EXPECT_FALSE(IsDecodableHlsCodec(codec)) << codec;
    }
    for (const char* codec : {"ac-3", "ec-3", "opus", "fLaC", "wvtt", "stpp.ttml.im1t", "mp4a.40.42"}) {
        EXPECT_FALSE(IsVideoHlsCodec(codec)) << codec;
    }
    for (const char* codec : {"avc1.4d401e", "hvc1.1.6.L93.B0", "av01.0.04M.08", "vp09.00.10.08", "mp4v.20.9"}) {
        EXPECT_TRUE(IsVideoHlsCodec(codec)) << codec;
    }
}

TEST(ChooseHlsVariants, BestDecodableAudioFirst)
{
    struct Case {
        const char* name;
        std::string body;
        uint64_t cap;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {"highest bandwidth first",
         Variant(64000, "mp4a.40.2", "a") + Variant(128000, "mp4a.40.2", "b") + Variant(32000, "mp4a.40.5", "c"), 0,
         {1, 0, 2}},
        {"under a cap the highest that fits, then those above it, lowest first",
         Variant(64000, "mp4a.40.2", "a") + Variant(256000, "mp4a.40.2", "b") + Variant(128000, "mp4a.40.2", "c") +
             Variant(32000, "mp4a.40.2", "d"),
         100000, {0, 3, 2, 1}},
        {"a cap exactly at a bandwidth takes it", Variant(64000, "mp4a.40.2", "a") + Variant(128000, "mp4a.40.2", "b"),
         128000, {1, 0}},
        {"every variant above the cap: the lowest first",
         Variant(256000, "mp4a.40.2", "a") + Variant(128000, "mp4a.40.2", "b"), 1000, {1, 0}},
        {"audio-only before video, which is left out",
         Variant(2000000, "avc1.4d401e,mp4a.40.2", "v") + Variant(48000, "mp4a.40.29", "a"), 0, {1}},
        {"video only when no audio-only variant",
         Variant(800000, "avc1.4d401e,mp4a.40.2", "v1") + Variant(2000000, "avc1.640028,mp4a.40.2", "v2"), 0, {1, 0}},
        {"undecodable audio left out; no CODECS counts as decodable",
         Variant(384000, "ec-3", "e") + Variant(96000, "opus", "o") + Variant(64000, "", "n") +
             Variant(128000, "mp4a.6B", "m"),
         0, {3, 2}},
        {"a variant naming subtitles is still audio-only",
         Variant(64000, "mp4a.40.2,wvtt", "a") + Variant(900000, "avc1.4d401e,mp4a.40.2", "v"), 0, {0}},
        {"equal bandwidths keep the playlist's order",
         Variant(64000, "mp4a.40.2", "a") + Variant(64000, "mp4a.40.34", "b"), 0, {0, 1}},
        {"nothing decodable", Variant(64000, "ac-3", "a") + Variant(900000, "avc1.4d401e", "v"), 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseHlsVariants(Master(c.body), c.cap), c.order) << c.name;
    }
}

TEST(ChooseHlsRendition, DefaultThenAutoselectThenAnyWithUri)
{
    auto media = [](const std::string& group, const std::string& name, const std::string& flags, const std::string& uri) {
        return "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"" + group + "\",NAME=\"" + name + "\"" + flags +
               (uri.empty() ? "" : ",URI=\"" + uri + "\"") + "\n";
    };
    const std::string variant = Variant(64000, "mp4a.40.2", "main.m3u8");
    struct Case {
        const char* name;
        std::string body;
        const char* group;
        int32_t chosen;
    };
    const Case cases[] = {
        {"the default", media("a", "x", ",AUTOSELECT=YES", "x.m3u8") + media("a", "y", ",DEFAULT=YES", "y.m3u8"), "a", 1},
        {"a default without URI: the variant carries the audio",
         media("a", "x", ",DEFAULT=YES", "") + media("a", "y", ",AUTOSELECT=YES", "y.m3u8"), "a", -1},
        {"autoselect when no default", media("a", "x", "", "x.m3u8") + media("a", "y", ",AUTOSELECT=YES", "y.m3u8"), "a",
         1},
        {"the first with a URI", media("a", "x", "", "") + media("a", "y", ",DEFAULT=NO", "y.m3u8"), "a", 1},
        {"only the variant's group counts",
         media("b", "x", ",DEFAULT=YES", "x.m3u8") + media("a", "y", "", "y.m3u8"), "a", 1},
        {"no rendition of the group", media("b", "x", ",DEFAULT=YES", "x.m3u8"), "a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseHlsRendition(Master(c.body + variant), c.group), c.chosen) << c.name;
    }
}

HlsMediaPlaylist Media(uint32_t target, const std::vector<double>& durations, bool endList, const char* start = nullptr)
{
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:" + std::to_string(target) + "\n";
    if (start != nullptr) {
        text += std::string("#EXT-X-START:TIME-OFFSET=") + start + "\n";
    }
    for (size_t i = 0; i < durations.size(); ++i) {
        text += "#EXTINF:" + std::to_string(durations[i]) + ",\ns" + std::to_string(i) + ".ts\n";
    }
    if (endList) {
        text += "#EXT-X-ENDLIST\n";
    }
    HlsPlaylist playlist = ReadHlsPlaylist(text);
    EXPECT_EQ(playlist.error, HlsError::None) << text;
    return playlist.mediaPlaylist;
}

TEST(HlsStartSegment, LiveEdgeOrTheStartTag)
{
    struct Case {
        const char* name;
        HlsMediaPlaylist playlist;
        size_t first;
    };
    const std::vector<double> six(6, 2.0);
    const Case cases[] = {
        {"three target durations from the end", Media(2, six, false), 3},
        {"short segments under a long target", Media(6, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, false), 1},
        {"shorter than three target durations: the first", Media(10, {10, 10}, false), 0},
        {"uneven segments: the last that starts far enough back", Media(4, {4, 4, 1, 3, 4, 4}, false), 2},
        {"ended: from the start", Media(2, six, true), 0},
        {"start offset from the start", Media(2, six, false, "5"), 2},
        {"start offset on a boundary", Media(2, six, false, "4"), 2},
        {"start offset from the end", Media(2, six, false, "-3"), 4},
        {"start offset beyond the end: the last", Media(2, six, true, "100"), 5},
        {"start offset before the start: the first", Media(2, six, false, "-100"), 0},
        {"start zero", Media(2, six, false, "0"), 0},
        {"empty", Media(2, {}, false), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HlsStartSegment(c.playlist), c.first) << c.name;
    }
}

TEST(HlsReloadDelayMs, TargetDurationOrHalfOfIt)
{
    EXPECT_EQ(HlsReloadDelayMs(6, true), 6000u);
    EXPECT_EQ(HlsReloadDelayMs(6, false), 3000u);
    EXPECT_EQ(HlsReloadDelayMs(1, false), 500u);
    EXPECT_EQ(HlsReloadDelayMs(86400, true), 86400000u);
    EXPECT_EQ(HlsReloadDelayMs(UINT32_MAX, true), UINT32_MAX);
}

}  // namespace
