#include "common/ReplayGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace vexacast;

namespace {

double Db(double db)
{
    return std::pow(10.0, db / 20);
}

ReplayGain Of(const std::vector<std::pair<const char*, const char*>>& fields)
{
    ReplayGain gain;
    for (const auto& [name, value] : fields) {
        gain.Take(name, value);
    }
    return gain;
}

}  // namespace

TEST(ReplayGain, FactorOfEachModeWithFallbackAndPeakLimit)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        double track;  // expected factors
        double album;
    };
    const Case cases[] = {
        {"nothing", {}, 1.0, 1.0},
        {"both, no peaks",
         {{"REPLAYGAIN_TRACK_GAIN", "-6.00 dB"}, {"REPLAYGAIN_ALBUM_GAIN", "-3.00 dB"}},
         Db(-6), Db(-3)},
        {"album falls back to track", {{"REPLAYGAIN_TRACK_GAIN", "-6 dB"}}, Db(-6), Db(-6)},
        {"track falls back to album", {{"replaygain_album_gain", "2.5 dB"}}, Db(2.5), Db(2.5)},
        {"peak limits a boost", {{"REPLAYGAIN_TRACK_GAIN", "+10 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}}, 2.0, 2.0},
        {"peak below the gain's reach", {{"REPLAYGAIN_TRACK_GAIN", "+3 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}},
         Db(3), Db(3)},
        {"each mode its own peak",
         {{"REPLAYGAIN_TRACK_GAIN", "+14 dB"},
          {"REPLAYGAIN_TRACK_PEAK", "0.25"},
          {"REPLAYGAIN_ALBUM_GAIN", "+14 dB"},
          {"REPLAYGAIN_ALBUM_PEAK", "0.5"}},
         4.0, 2.0},
        {"a missing peak taken from the other", {{"REPLAYGAIN_ALBUM_GAIN", "+12 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}},
         2.0, 2.0},
        {"R128 is 5 dB below the reference", {{"R128_TRACK_GAIN", "-512"}, {"R128_ALBUM_GAIN", "256"}}, Db(3), Db(6)},
        {"values that are no number",
         {{"REPLAYGAIN_TRACK_GAIN", "loud"}, {"REPLAYGAIN_ALBUM_GAIN", ""}, {"REPLAYGAIN_TRACK_PEAK", "-1"}},
         1.0, 1.0},
        {"gains beyond any scanner's", {{"REPLAYGAIN_TRACK_GAIN", "1e400"}, {"REPLAYGAIN_ALBUM_GAIN", "-300 dB"}},
         1.0, 1.0},
        {"other fields", {{"REPLAYGAIN_REFERENCE_LOUDNESS", "89.0 dB"}, {"TITLE", "-6 dB"}}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        ReplayGain gain = Of(c.fields);
        EXPECT_DOUBLE_EQ(gain.Factor(ReplayGainMode::Off), 1.0) << c.name;
        EXPECT_NEAR(gain.Factor(ReplayGainMode::Track), c.track, 1e-12) << c.name;
        EXPECT_NEAR(gain.Factor(ReplayGainMode::Album), c.album, 1e-12) << c.name;
    }
}

TEST(ReplayGain, CommentsSplitAtTheirFirstEquals)
{
    ReplayGain gain;
    gain.TakeComment("REPLAYGAIN_TRACK_GAIN=-7.25 dB");
    gain.TakeComment("REPLAYGAIN_ALBUM_GAIN");  // no value
    gain.TakeComment("=1.0");
    gain.TakeComment("REPLAYGAIN_TRACK_PEAK==0.5");
    ASSERT_TRUE(gain.hasTrackGain);
    EXPECT_DOUBLE_EQ(gain.trackGain, -7.25);
    EXPECT_FALSE(gain.hasAlbumGain);
    EXPECT_FALSE(gain.hasTrackPeak);
}
