// MPEG media in the engine, driven by the controller without the stop a host puts before every
// open, seen in the raw state messages (no playing filter) and the virtual output's recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MediaKind.h"
#include "decoders/MpegTestMedia.h"
#include "engine/ControllerFixture.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

class MpegMediumChangeTest : public ControllerTest {
protected:
    void SetUp() override
    {
        mpegtest::PlayEveryFrame();
        ControllerTest::SetUp();
    }

    std::string Mp3(const std::string& name, uint32_t rate, double seconds)
    {
        std::string path = dir.File(name);
        EXPECT_TRUE(mpegtest::MakeWav(path + ".wav", rate, 2, seconds));
        EXPECT_TRUE(mpegtest::EncodeCbr(path + ".wav", path, 128));
        return path;
    }

    void Change(uint32_t secondRate, const std::vector<int>& expected);
};

// A second open while the first medium plays: the same format goes on in the open output;
// another drains the output, closes it and opens it afresh. Either way the second file is heard
// whole, and the output drains after it.
void MpegMediumChangeTest::Change(uint32_t secondRate, const std::vector<int>& expected)
{
    std::string first = Mp3("first.mp3", 44100, 8.0);  // still playing when the second open comes
    std::string second = Mp3("second.mp3", secondRate, 0.5);
    controller.PostOpen(first.c_str(), MediaKind::Mpeg);
    controller.PostPlay();
    ASSERT_TRUE(RunUntilLast(STATE_PLAYING));
    controller.PostOpen(second.c_str(), MediaKind::Mpeg);
    controller.PostPlay();
    // The end is told when the last sample has played, and the drained output says so at once or
    // a tick later.
    ASSERT_TRUE(RunUntil([this] { return Seen(STATE_ENDED) == 1; }));
    ASSERT_TRUE(RunUntilLast(STATE_STOPPED)) << "drained";
    // A drained output says so on every tick: the first of those ends the comparison.
    EXPECT_EQ(FirstStates(expected.size()), expected);
    Finish();
    // The recording starts afresh with another format.
    media::Wav played;
    ASSERT_TRUE(media::ReadWav(Recording(), &played));
    EXPECT_EQ(played.sampleRate, secondRate);
    std::vector<int16_t> reference = mpegtest::DecodeReference(media::ReadFile(second)).samples;
    EXPECT_GE(mpegtest::LocateWhole(media::Samples16(played), reference, mpegtest::kDitherTolerance), 0);
}

TEST_F(MpegMediumChangeTest, AnotherRateDrainsAndReopens)
{
    Change(48000, {STATE_PLAYING, STATE_STOPPED, STATE_PLAYING, STATE_ENDED, STATE_STOPPED});
}

TEST_F(MpegMediumChangeTest, TheSameRateGoesOn)
{
    Change(44100, {STATE_PLAYING, STATE_PLAYING, STATE_ENDED, STATE_STOPPED});
}

TEST_F(MpegMediumChangeTest, BadInputEndsOnOpenOrCleanly)
{
    std::string good = Mp3("good.mp3", 44100, 1.0);
    std::vector<uint8_t> bytes = media::ReadFile(good);
    bytes.resize(bytes.size() - 200);
    ASSERT_TRUE(media::WriteFile(dir.File("cut.mp3"), bytes));
    ASSERT_TRUE(media::WriteFile(dir.File("text.mp3"), std::vector<uint8_t>(20000, 'x')));
    struct Case {
        const char* name;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"text.mp3", {STATE_STOPPED, STATE_ENDED}},
        {"missing.mp3", {STATE_STOPPED, STATE_ENDED}},
        {"cut.mp3", {STATE_STOPPED, STATE_PLAYING, STATE_ENDED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        controller.PostStop();
        controller.PostOpen(dir.File(c.name).c_str(), MediaKind::Mpeg);
        controller.PostPlay();
        ASSERT_TRUE(RunUntil([this] { return Seen(STATE_ENDED) == 1; }));
        EXPECT_EQ(FirstStates(c.states.size()), c.states);
    }
}

}  // namespace
