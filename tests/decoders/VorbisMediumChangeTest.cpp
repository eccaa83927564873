// Ogg Vorbis media in the engine, driven by the controller without the stop a host puts before
// every open, and seen in the raw state messages (no playing filter) and the virtual output's
// recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MediaKind.h"
#include "decoders/OggMedia.h"
#include "engine/ControllerFixture.h"
#include "engine/SoundOutput.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

class VorbisMediumChangeTest : public ControllerTest {
protected:
    // Waits for the last medium's end and for its sound to be heard, then ends the engine.
    void PlayOutAndFinish()
    {
        ASSERT_TRUE(RunUntilStates(states.size() + 1));
        RunUntil([this] { return states.back() == STATE_STOPPED; });
        Finish();
    }

    // A stereo file of the kind: its path, and the samples a player must reproduce (none for
    // MPEG, whose adapter dithers).
    std::string Make(MediaKind kind, const char* name, uint32_t rate, double seconds, std::vector<int16_t>* samples)
    {
        std::string path = dir.File(name);
        samples->clear();
        if (kind == MediaKind::Vorbis) {
            EXPECT_TRUE(media::EncodeOgg(path, rate, 2, seconds));
            *samples = media::OggdecSamples(path);
            EXPECT_FALSE(samples->empty());
        } else {
            std::vector<int16_t> signal = media::Signal(rate, 2, seconds);
            std::string wav = kind == MediaKind::Wave ? path : path + ".wav";
            EXPECT_TRUE(media::WriteWav16(wav, rate, 2, signal));
            if (kind == MediaKind::Wave) {
                *samples = signal;
            } else {
                EXPECT_TRUE(media::Encode("lame --quiet -b 128 {in} {out}", wav, path));
            }
        }
        return path;
    }

    media::Wav Played()
    {
        media::Wav wav;
        EXPECT_TRUE(media::ReadWav(Recording(), &wav));
        return wav;
    }

};

std::vector<int16_t> Head(const std::vector<int16_t>& samples, size_t count)
{
    return std::vector<int16_t>(samples.begin(), samples.begin() + static_cast<long>(count));
}

struct Change {
    const char* name;
    MediaKind first;
    MediaKind second;
    bool sameFormat;
};

class VorbisFormatChangeTest : public VorbisMediumChangeTest,
                               public ::testing::WithParamInterface<Change> {};

const char* FileName(MediaKind kind, bool first)
{
    switch (kind) {
    case MediaKind::Vorbis:
        return first ? "a.ogg" : "b.ogg";
    case MediaKind::Wave:
        return first ? "a.wav" : "b.wav";
    default:
        return first ? "a.mp3" : "b.mp3";
    }
}

}  // namespace

// A second open while the first medium plays: the same format goes on in the open output, another
// format drains it, closes it and opens it afresh.
TEST_P(VorbisFormatChangeTest, OutputGoesOnOrReopens)
{
    const Change& c = GetParam();
    uint32_t secondRate = c.sameFormat ? 44100 : 48000;
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    // The first medium lasts well beyond the sound buffer (so it still plays when the second
    // open comes, even on a loaded machine), the second half a second.
    std::string firstPath = Make(c.first, FileName(c.first, true), 44100, 8.0, &first);
    std::string secondPath = Make(c.second, FileName(c.second, false), secondRate, 0.5, &second);
    controller.PostOpen(firstPath.c_str(), c.first);
    controller.PostPlay();
    // Its first second heard, so it has been written into the output before the second open.
    ASSERT_TRUE(RunUntil([this] { return positions >= 2; }));
    controller.PostOpen(secondPath.c_str(), c.second);
    controller.PostPlay();
    std::vector<int> expected = c.sameFormat
                                    ? std::vector<int>{STATE_PLAYING, STATE_PLAYING, STATE_ENDED}
                                    : std::vector<int>{STATE_PLAYING, STATE_STOPPED, STATE_PLAYING, STATE_ENDED};
    ASSERT_TRUE(RunUntilStates(expected.size()));
    PlayOutAndFinish();
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + static_cast<long>(expected.size())), expected);

    // The recording starts afresh with each new format, so it holds one output's sound.
    media::Wav played = Played();
    EXPECT_EQ(played.sampleRate, secondRate);
    std::vector<int16_t> samples = media::Samples16(played);
    long secondAt = second.empty() ? static_cast<long>(samples.size()) : media::Find(samples, second);
    EXPECT_GE(secondAt, 0) << "the second medium is heard whole";
    if (c.sameFormat) {
        // The first medium's priming share, before the second medium.
        long firstAt = media::Find(samples, Head(first, SoundOutput::kPrimeBytes / 2));
        EXPECT_GE(firstAt, 0);
        EXPECT_GT(secondAt, firstAt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, VorbisFormatChangeTest,
    ::testing::Values(Change{"OggThenWav", MediaKind::Vorbis, MediaKind::Wave, true},
                      Change{"WavThenOgg", MediaKind::Wave, MediaKind::Vorbis, true},
                      Change{"OggThenMpeg", MediaKind::Vorbis, MediaKind::Mpeg, true},
                      Change{"OggThenWav48k", MediaKind::Vorbis, MediaKind::Wave, false},
                      Change{"WavThenOgg48k", MediaKind::Wave, MediaKind::Vorbis, false},
                      Change{"OggThenMpeg48k", MediaKind::Vorbis, MediaKind::Mpeg, false}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(VorbisMediumChangeTest, RefusedFilesEndAtOnce)
{
    std::string three = dir.File("three.ogg");
    ASSERT_TRUE(media::EncodeOgg(three, 44100, 3, 0.5));
    std::string half = dir.File("half.ogg");
    ASSERT_TRUE(media::EncodeOgg(half, 44100, 2, 0.5, 1));
    std::string second = dir.File("second.ogg");
    ASSERT_TRUE(media::EncodeOgg(second, 44100, 2, 0.5, 2));
    std::string chainedPath = dir.File("chained.ogg");
    ASSERT_TRUE(media::ChainOgg(half, second, chainedPath));
    std::string text = dir.File("text.ogg");
    ASSERT_TRUE(media::WriteFile(text, std::vector<uint8_t>(4000, 'x')));
    for (const std::string& path : {three, chainedPath, text}) {
        SCOPED_TRACE(path);
        // The states of this file only; the barrier counts every toggle seen, so none is dropped.
        size_t first = states.size();
        controller.PostStop();
        controller.PostOpen(path.c_str(), MediaKind::Vorbis);
        controller.PostPlay();
        ASSERT_TRUE(EngineCaughtUp());
        EXPECT_EQ(std::vector<int>(states.begin() + static_cast<long>(first), states.end()),
                  (std::vector<int>{STATE_STOPPED, STATE_ENDED, STATE_PAUSE_TOGGLED}))
            << "and the play did nothing";
    }
}
