// vexacast-play on local FLAC files, recorded from the virtual output: a 16-bit file is heard as
// the flac tool decodes it, sample for sample block by block, a 24-bit Ogg FLAC started at half its length
// from its middle on, within the dither, and a chained Ogg FLAC file link after link.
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

// A chained Ogg FLAC file, a signal cut into two links of one format: its length is the sum of
// the links', it is heard whole, the links joined sample for sample, and a seek to three quarters
// lands inside the second link.
TEST(PlayFlac, AChainedOggFlacFileIsHeardLinkAfterLinkAndSeeksIntoItsLaterLink)
{
    media::TempDir dir;
    std::string recording = dir.File("heard.wav");
    const std::vector<int16_t> reference = media::Signal(44100, 2, 4.0);  // lossless: what is heard
    const auto half = static_cast<long>(reference.size() / 2);
    std::vector<uint8_t> chained;
    for (int link = 0; link < 2; ++link) {
        std::string path = dir.File("link" + std::to_string(link) + ".oga");
        std::vector<int16_t> part(reference.begin() + link * half, reference.begin() + (link + 1) * half);
        ASSERT_TRUE(media::WriteWav16(path + ".wav", 44100, 2, part));
        ASSERT_TRUE(media::Run("flac -s -f --ogg --serial-number=" + std::to_string(link + 1) + " -o '" + path + "' '" +
                               path + ".wav'"));
        std::vector<uint8_t> bytes = media::ReadFile(path);
        chained.insert(chained.end(), bytes.begin(), bytes.end());
    }
    std::string oga = dir.File("album.oga");
    ASSERT_TRUE(media::WriteFile(oga, chained));

    playtest::PlayRun run = playtest::Play("", "--record '" + recording + "' '" + oga + "'", "virtual:20");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(" / 0:04 "), std::string::npos) << run.output;
    std::vector<int16_t> heard = Recorded(recording);
    media::SourceAlignment alignment(heard, reference, 2, 44100, 2205, 0, media::FirstNonZero(heard) / 2);
    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << alignment.Map();
    EXPECT_GE(heard.size() - media::FirstNonZero(heard), reference.size() * 9 / 10) << "both links are heard";

    run = playtest::Play("", "--seek 75 --record '" + recording + "' '" + oga + "'", "virtual:20");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<int16_t> lastQuarter(reference.begin() + static_cast<long>(reference.size() * 3 / 4), reference.end());
    media::Agreement agreement = media::Agree(Recorded(recording), lastQuarter, 2, 8820, 4410);
    ASSERT_TRUE(agreement.found);
    EXPECT_EQ(agreement.maxAbs, 0);
}
