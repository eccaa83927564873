// vexacast-play on local FLAC files, recorded from the virtual output: a 16-bit file is heard as
// the flac tool decodes it, sample for sample block by block, and a 24-bit Ogg FLAC started at half its length
// from its middle on, within the dither.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoders/FlacMedia.h"
#include "support/Alignment.h"
#include "support/Comparison.h"
#include "support/Media.h"
#include "tools/PlayRun.h"

namespace {

std::vector<int16_t> Recorded(const std::string& path)
{
    media::Wav wav;
    return media::ReadWav(path, &wav) ? media::Samples16(wav) : std::vector<int16_t>{};
}

}  // namespace

TEST(PlayFlac, ASixteenBitFileIsHeardExactlyAsTheFlacToolDecodesIt)
{
    media::TempDir dir;
    std::string flac = dir.File("cd.flac");
    std::string recording = dir.File("heard.wav");
    ASSERT_TRUE(media::EncodeFlac(flac, 44100, 2, 16, 3.0));
    std::vector<int32_t> wide = media::FlacToolSamples(flac, 16);
    const std::vector<int16_t> reference(wide.begin(), wide.end());
    playtest::PlayRun run = playtest::Play("", "--record '" + recording + "' '" + flac + "'", "virtual:20");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<int16_t> heard = Recorded(recording);
    // Every 50 ms block heard is the tool's, sample for sample, each once and in order. The
    // output may lay silence between two of them where a loaded machine was late (that silence is
    // the output's, measured elsewhere): a block it cuts is not looked for.
    media::SourceAlignment alignment(heard, reference, 2, 44100, 2205, 0, media::FirstNonZero(heard) / 2);
    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << alignment.Map();
    size_t sound = 0;
    for (const auto& block : alignment.blocks()) {
        sound += block.silent ? 0 : 1;
    }
    EXPECT_GE(sound * 2205, reference.size() / 2 * 9 / 10) << "most of the file is heard";
}

TEST(PlayFlac, AWideOggFlacStartedAtHalfIsHeardFromItsMiddleWithinTheDither)
{
    media::TempDir dir;
    std::string oga = dir.File("hires.oga");
    std::string recording = dir.File("heard.wav");
    ASSERT_TRUE(media::EncodeFlac(oga, 96000, 1, 24, 4.0, "--ogg"));
    std::vector<int32_t> wide = media::FlacToolSamples(oga, 24);
    std::vector<int16_t> middle;
    for (size_t i = wide.size() / 2; i < wide.size(); ++i) {
        middle.push_back(static_cast<int16_t>(std::lround(wide[i] / 256.0)));
    }
    playtest::PlayRun run = playtest::Play("", "--seek 50 --record '" + recording + "' '" + oga + "'", "virtual:20");
    ASSERT_EQ(run.status, 0) << run.output;
    // Its first 0.2 s aside: the output may play a block of silence for the time a seek takes.
    media::Agreement agreement = media::Agree(Recorded(recording), middle, 1, 19200, 4800);
    ASSERT_TRUE(agreement.found);
    EXPECT_LE(agreement.rms, 2.0);
    EXPECT_LE(agreement.maxAbs, 5);
}
