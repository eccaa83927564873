// The alignment of a recording on its source, on recordings cut and pasted from a known source.
#include "support/Alignment.h"

#include <gtest/gtest.h>

#include "support/Media.h"

namespace {

constexpr uint32_t kRate = 8000;
constexpr size_t kBlock = kRate / 10;
constexpr int kTolerance = 4;

const std::vector<int16_t>& Source()
{
    static auto* source = new std::vector<int16_t>(media::Signal(kRate, 1, 3.0));
    return *source;
}

size_t At(double seconds)
{
    return static_cast<size_t>(seconds * kRate);
}

// The source from..to (seconds), each sample moved by up to 3 steps as a dither would.
std::vector<int16_t> Piece(double from, double to)
{
    uint32_t random = 7;
    std::vector<int16_t> piece;
    for (size_t i = At(from); i < At(to); ++i) {
        random = random * 1664525u + 1013904223u;
        piece.push_back(static_cast<int16_t>(Source()[i] + static_cast<int>(random >> 29) - 3));
    }
    return piece;
}

std::vector<int16_t> Silence(double seconds)
{
    return std::vector<int16_t>(At(seconds), 0);
}

std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> pieces)
{
    std::vector<int16_t> all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

TEST(AlignmentTest, SoundThatGoesStraightOnIsLocatedInOrder)
{
    std::vector<int16_t> played = Join({Silence(0.3), Piece(0.5, 2.5)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance, At(0.3));
    ASSERT_EQ(alignment.blocks().size(), 20u);
    EXPECT_EQ(alignment.Located(), 20u);
    EXPECT_EQ(alignment.blocks()[0].source, static_cast<long>(At(0.5)));
    EXPECT_EQ(alignment.blocks()[19].source, static_cast<long>(At(2.4)));
    EXPECT_EQ(alignment.Replays(), "");
    EXPECT_EQ(alignment.Map(), "0.30-2.30 s: source 0.50-2.50 s");
}

TEST(AlignmentTest, AStretchHeardAgainIsAReplay)
{
    std::vector<int16_t> played = Join({Piece(0, 1.5), Piece(1.0, 2.5)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance);
    EXPECT_EQ(alignment.Located(), alignment.blocks().size());
    EXPECT_EQ(alignment.Replays(),
              "at 1.50 s of the recording the sound goes back to 1.00 s of the source after it had reached "
              "1.50 s: 0.50 s of the source from 1.00 s on heard twice");
    EXPECT_EQ(alignment.Map(), "0.00-1.50 s: source 0.00-1.50 s; 1.50-3.00 s: source 1.00-2.50 s");
}

TEST(AlignmentTest, TheLoopSeamOfTheSourceIsNoReplay)
{
    std::vector<int16_t> played = Join({Piece(2.0, 3.0), Piece(0, 1.0)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance);
    EXPECT_EQ(alignment.Located(), alignment.blocks().size());
    EXPECT_EQ(alignment.Replays(), "");
}

// Back across the seam: a step from 0.5 s to 2.6 s is 0.9 s back into the round before, not
// 2.1 s on, in a source of 3 s.
TEST(AlignmentTest, AReplayAcrossTheLoopSeamIsAReplay)
{
    std::vector<int16_t> played = Join({Piece(2.0, 3.0), Piece(0, 0.5), Piece(2.6, 3.0), Piece(0, 1.0)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance);
    EXPECT_EQ(alignment.Located(), alignment.blocks().size());
    EXPECT_EQ(alignment.Replays(),
              "at 1.50 s of the recording the sound goes back to 2.60 s of the source after it had reached "
              "0.50 s: 0.40 s of the source from 2.60 s on heard twice");
}

TEST(AlignmentTest, DigitalSilencesAreRunsOfZeroFramesLongEnough)
{
    std::vector<int16_t> stereo = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    auto runs = media::DigitalSilences(stereo, 2, 3);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].begin, 1u);
    EXPECT_EQ(runs[0].end, 4u);  // frame 4 holds a 2
    EXPECT_EQ(runs[1].begin, 5u);
    EXPECT_EQ(runs[1].end, 9u);  // to the end
    EXPECT_TRUE(media::DigitalSilences(stereo, 2, 5).empty());
    EXPECT_EQ(media::DigitalSilences(stereo, 2, 3, 6).size(), 1u);
}

TEST(AlignmentTest, TheSoundAfterAGapTakesTheSourceUpWhereItWas)
{
    std::vector<int16_t> played = Join({Piece(0, 1.0), Silence(0.37), Piece(1.02, 2.0)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance);
    auto gaps = media::DigitalSilences(played, 1, kRate / 200);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].begin, At(1.0));
    EXPECT_EQ(gaps[0].end, At(1.37));
    EXPECT_EQ(alignment.ReachedBefore(gaps[0].begin), static_cast<long>(At(1.0)));
    EXPECT_EQ(alignment.ResumedAfter(gaps[0].end), static_cast<long>(At(1.02)));
    EXPECT_EQ(alignment.Replays(), "");
    EXPECT_EQ(alignment.CheckContinuations(gaps, At(0.1)), "");
    EXPECT_EQ(alignment.CheckContinuations(gaps, At(0.01)),
              "after the gap of silence at 1.00-1.37 s of the recording the sound takes the source up at 1.02 s, "
              "which had reached 1.00 s: 0.02 s lost, more than 0.01 s");
}

TEST(AlignmentTest, SoundAfterAGapThatGoesBackIsHeardTwice)
{
    std::vector<int16_t> played = Join({Piece(0, 1.05), Silence(0.5), Piece(0.95, 2.0)});
    media::SourceAlignment alignment(played, Source(), 1, kRate, kBlock, kTolerance);
    auto gaps = media::DigitalSilences(played, 1, kRate / 200);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(alignment.ReachedBefore(gaps[0].begin), static_cast<long>(At(1.05)));  // past the last whole block
    EXPECT_EQ(alignment.ResumedAfter(gaps[0].end), static_cast<long>(At(0.95)));
    EXPECT_EQ(alignment.CheckContinuations(gaps, At(0.1)),
              "after the gap of silence at 1.05-1.55 s of the recording the sound goes back to 0.95 s of the source, "
              "which had reached 1.05 s: 0.10 s heard twice");
    EXPECT_NE(alignment.Replays(), "");
    EXPECT_NE(alignment.Map().find("silence"), std::string::npos) << alignment.Map();
}

}  // namespace
