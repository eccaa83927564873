// vexacast-play playing HLS stations that nginx serves on loopback: the variant it plays is shown,
// and a segment that failed and a live playlist that stopped updating are named with their server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "decoders/AacMedia.h"
#include "input/HlsLivePlaylist.h"
#include "input/HlsOrigin.h"
#include "input/SegmentedAudio.h"
#include "tools/PlayRun.h"

namespace {

using playtest::Play;
using playtest::PlayRun;

class PlayHls : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(origin.Start(&error)) << error;
        ASSERT_TRUE(media::EncodeAac(high, 44100, 2, 8.0));
    }

    // A recording written whole by ffmpeg's HLS muxer, from the sources given.
    void WriteRecording(const std::vector<std::string>& sources, const std::string& name)
    {
        radiotest::HlsWriter writer;
        writer.sources = sources;
        writer.live = false;
        writer.name = name;
        ASSERT_TRUE(origin.Write(writer));
    }

    // A line of the output that ends in text (after the status line's control characters).
    static bool HasLine(const std::string& output, const std::string& text)
    {
        return output.find(text + "\n") != std::string::npos;
    }

    media::TempDir dir;
    const std::string high = dir.File("high.aac");
    radiotest::HlsOrigin origin;
};

// The highest of two variants plays, shown with its server, bandwidth and codecs.
TEST_F(PlayHls, TheChosenVariantIsShown)
{
    const std::string low = dir.File("low.aac");
    ASSERT_TRUE(media::EncodeAac(low, 44100, 1, 8.0, 32));
    WriteRecording({high, low}, "variant");
    const std::string master = origin.Text("master.m3u8");
    const int bandwidth = std::atoi(master.c_str() + master.find("BANDWIDTH=") + 10);
    ASSERT_GT(bandwidth, 0);
    PlayRun run = Play("", "--for 1 '" + origin.Url("master.m3u8") + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "HLS variant of 127.0.0.1: " + std::to_string((bandwidth + 500) / 1000) +
                                        " kbit/s, mp4a.40.2"))
        << run.output;
}

// A recording with its third segment gone plays to its end, the segment named on the way.
TEST_F(PlayHls, AFailedSegmentIsNamedWithItsNumberAndServer)
{
    WriteRecording({high}, "recording");
    const auto entries = radiotest::PlaylistEntries(origin.Text("recording.m3u8"));
    ASSERT_GE(entries.size(), 4u);
    ASSERT_TRUE(origin.RemoveFile(entries[2].uri));
    PlayRun run = Play("", "'" + origin.Url("recording.m3u8") + "'", "virtual:8");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "segment 2 of 127.0.0.1 failed (HTTP 404): skipped")) << run.output;
}

// A live playlist of our own that publishes for a few seconds and then stays as it is: the
// station ends as failed, and the line says why.
TEST_F(PlayHls, ALivePlaylistThatStopsUpdatingIsNamed)
{
    radiotest::SegmentedAudio cut;
    ASSERT_TRUE(cut.Load(high, 1.0));
    radiotest::HlsLivePlaylist publisher;
    ASSERT_TRUE(publisher.Start(
        origin.File(""), "live.m3u8",
        [&](uint64_t k) {
            return radiotest::SegmentFile{"live" + std::to_string(k) + ".aac", cut.Packed(k, "", ""), cut.Seconds(k),
                                          "", false};
        },
        4, 3.0));
    PlayRun run = Play("", "'" + origin.Url("live.m3u8") + "'", "virtual:1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(HasLine(run.output, "vexacast-play: HLS playlist of 127.0.0.1 stopped updating")) << run.output;
}

}  // namespace
