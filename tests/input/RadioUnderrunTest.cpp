// Stations that send in real time with no burst ahead, and a station that stalls, played in real
// time (or both ends at a multiple of it) onto the virtual output, and the stall through ALSA in
// real time too: the recording, aligned on the
// source, holds each stretch of the source at most once and in order; where the module has
// nothing to play it holds digital silence, never older sound; and the sound after a stall goes
// on from where the stream is.
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/Icecast.h"
#include "input/Station.h"
#include "support/Alignment.h"

namespace {

using radiotest::Icecast;
using radiotest::Station;

struct Medium {
    const char* name;
    const std::string& (*file)();
    const std::vector<uint8_t>& (*bytes)();
    uint32_t sampleRate;
    int channels;
    int kbps;
};

const Medium kStereo128{"Stereo128k", radiotest::TestMp3, radiotest::TestMp3Bytes, 44100, 2, 128};
const Medium kMono32{"Mono22kHz32k", radiotest::TestMp3Mono, radiotest::TestMp3MonoBytes, 22050, 1, 32};

enum class Server { DemoStation, Icecast };

// Where the module plays. The virtual output records what its clock says was heard; ALSA's
// "default" is a file device in the test's own HOME, so what ALSA received is read back from it,
// and its null slave has no clock of its own: the backend paces the hand-offs in real time.
enum class Output { Virtual, Alsa };

// How many times faster than real time both ends run: the station sends at the pace the
// output's clock plays, so neither gets ahead, and the engine's ticks shrink by as much. What a
// run shows is told in seconds of the stream, which the factor leaves as they are.
constexpr double kRealTime = 1;
[[maybe_unused]] constexpr double kFourTimes = 4;
// The stall cases' pace on the virtual output. A sanitizer slows the module several times over:
// at four times the pace its one second of cushion lasts a quarter second of wall time, which a
// slowed engine can run out of before the stall, so those builds play them in real time.
#ifdef VEXACAST_TESTS_SANITIZED
constexpr double kStallPace = kRealTime;
#else
constexpr double kStallPace = kFourTimes;
#endif

// How long the steady cases listen, in seconds. A replay, where one came, came where the
// stream's blocks happen to fall: at 2.5 s and 6.5 s, or in a later form at 19.8 s, 24.8 s or
// 29.8 s into the recording in most runs and at 2.5 s or 5 s in a few. A 20 s recording missed
// the later form in about half the runs against Icecast; 32 s caught it. So one case listens
// that long and the others for the first form; all of them in real time, as at four times it
// the first form was not heard.
constexpr double kLongListen = 32;
constexpr double kShortListen = 10;

struct Case {
    Server server;
    Medium medium;
    double listenSeconds;
};

std::string CaseName(const Case& c)
{
    return std::string(c.server == Server::DemoStation ? "DemoStation" : "Icecast") + "_" + c.medium.name;
}

// What the tests' names show of their parameters.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << CaseName(c);
}

// The file decoded, as the source the recording is aligned on.
const std::vector<int16_t>& Reference(const Medium& medium)
{
    static auto* decoded = new std::map<std::string, std::vector<int16_t>>;
    auto found = decoded->find(medium.name);
    if (found == decoded->end()) {
        found = decoded->emplace(medium.name, mpegtest::DecodeReference(medium.bytes()).samples).first;
    }
    return found->second;
}

// Both ends in real time: the station's pace and the output's.
class RealTimeRadio : public PlaybackTest {
protected:
    virtual Output OutputUnderTest() const { return Output::Virtual; }
    // ALSA plays in real time only.
    double OutputSpeed() const override { return kRealTime; }

    void SetUp() override
    {
        if (OutputUnderTest() == Output::Virtual) {
            media::UseVirtualOutput(Recording(), OutputSpeed());
        } else {
            // As WAV, so the format ALSA was given is checked as the virtual recording's is.
            ASSERT_TRUE(media::UseAlsaFileDevice(dir, Recording(), "wav"));
        }
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }

    // The station's options for its pace.
    std::vector<std::string> Paced(std::vector<std::string> options) const
    {
        options.insert(options.end(), {"--speed", std::to_string(OutputSpeed())});
        return options;
    }

    // Plays the station for `seconds` of the stream from its first STATE_PLAYING, stops, and
    // shuts the module down so that the recording is complete. The station sends all along:
    // the medium does not end.
    void Listen(const std::string& url, double seconds)
    {
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_PLAYING, 40000));
        host.RunFor(WallMs(seconds));
        EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 0) << "the medium ended while the station was sending";
        StopCast();
        // The stop of a medium that ended already is not told again.
        EXPECT_TRUE(host.RunUntil(
            [&] { return host.Has(MSG_STATE, STATE_STOPPED) || host.Has(MSG_STATE, STATE_ENDED); }, 20000));
        ExitVexaCast();
    }

    unsigned WallMs(double seconds) const { return static_cast<unsigned>(seconds * 1000 / OutputSpeed()); }

    // The recording of what played while the host listened for `listened` seconds, checked to
    // be in the medium's format and to hold at least `seconds` of sound; its first frame of
    // sound in *sound. What follows is the stop's, not the station's: cut off, with a margin of
    // 100 ms for the moments between STATE_PLAYING and the start of the buffer.
    std::vector<int16_t> Recorded(const Medium& medium, double listened, double seconds, size_t* sound)
    {
        media::Wav wav;
        EXPECT_TRUE(media::ReadWav(Recording(), &wav));
        EXPECT_EQ(wav.sampleRate, medium.sampleRate);
        EXPECT_EQ(wav.channels, medium.channels);
        EXPECT_EQ(wav.bitsPerSample, 16);
        std::vector<int16_t> played = media::Samples16(wav);
        auto channels = static_cast<size_t>(medium.channels);
        *sound = media::FirstNonZero(played) / channels;
        EXPECT_GE(played.size() / channels, *sound + static_cast<size_t>(seconds * medium.sampleRate))
            << "sound from frame " << *sound << " of " << played.size() / channels;
        auto frames = static_cast<size_t>((WallMs(listened) - 100) * OutputSpeed() * medium.sampleRate / 1000);
        played.resize(std::min(played.size(), frames * channels));
        return played;
    }

    // The position notifications tell the medium that was played.
    void ExpectFormat(const Medium& medium)
    {
        ASSERT_GE(host.Count(MSG_POSITION), 1);
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, static_cast<int32_t>(medium.sampleRate));
                EXPECT_EQ(note.format.stereo, medium.channels == 2 ? 1 : 0);
                EXPECT_EQ(note.format.bitrateKbps, medium.kbps);
            }
        }
    }

    static media::SourceAlignment Align(const std::vector<int16_t>& played, const Medium& medium, size_t sound)
    {
        return media::SourceAlignment(played, Reference(medium), medium.channels, medium.sampleRate,
                                      medium.sampleRate / 10, mpegtest::kDitherTolerance, sound);  // 0.1 s blocks
    }
    // Digital silence after the first sound, in runs of 5 ms or more: no dithered sound has them.
    static std::vector<media::Span> Silences(const std::vector<int16_t>& played, const Medium& medium, size_t sound)
    {
        return media::DigitalSilences(played, medium.channels, medium.sampleRate / 200, sound);
    }
};

// Against a station with no burst ahead, for a whole stretch of steady real-time sending.
class RadioRealTimeTest : public RealTimeRadio, public ::testing::WithParamInterface<Case> {};

TEST_P(RadioRealTimeTest, EachSecondOfTheSourceIsHeardOnceInOrderWithoutSilence)
{
    const Medium& medium = GetParam().medium;
    const double listen = GetParam().listenSeconds;
    Station station;
    Icecast icecast;
    if (GetParam().server == Server::DemoStation) {
        ASSERT_TRUE(station.Start({"--burst", "0"}, medium.file()));
        Listen(station.Url("/listen.pls"), listen);
    } else {
        ASSERT_TRUE(icecast.Start(medium.file(), "Icecast Test Station", Icecast::Burst::Off));
        Listen(icecast.Url("/radio.pls"), listen);
    }
    ExpectFormat(medium);
    size_t sound = 0;
    // Up to 7 s may pass before the sound, as it could when the pre-buffer was 32 KB.
    std::vector<int16_t> played = Recorded(medium, listen, listen - 7, &sound);
    media::SourceAlignment alignment = Align(played, medium, sound);

    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    for (const auto& gap : Silences(played, medium, sound)) {
        ADD_FAILURE() << "underrun: digital silence at " << alignment.Range(static_cast<long>(gap.begin),
                                                                             static_cast<long>(gap.end))
                      << " of the recording; " << alignment.Map();
    }
    // The alignment itself held: all but the blocks at the loop seams, or at a fault, were found.
    EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << alignment.Map();
}

INSTANTIATE_TEST_SUITE_P(WithoutBurst, RadioRealTimeTest,
                         ::testing::Values(Case{Server::DemoStation, kStereo128, kShortListen},
                                           Case{Server::DemoStation, kMono32, kShortListen},
                                           Case{Server::Icecast, kStereo128, kLongListen},
                                           Case{Server::Icecast, kMono32, kShortListen}),
                         [](const auto& info) { return CaseName(info.param); });

struct StallCase {
    Medium medium;
    Output output;
};

std::string StallCaseName(const StallCase& c)
{
    return std::string(c.output == Output::Alsa ? "Alsa_" : "") + c.medium.name;
}

void PrintTo(const StallCase& c, std::ostream* out)
{
    *out << StallCaseName(c);
}

// The demo station with no burst sends a few seconds, then nothing for a while on the open
// connection, then goes on with the next bytes at the real-time pace.
class RadioStallTest : public RealTimeRadio, public ::testing::WithParamInterface<StallCase> {
protected:
    Output OutputUnderTest() const override { return GetParam().output; }
    double OutputSpeed() const override { return GetParam().output == Output::Alsa ? kRealTime : kStallPace; }

    // Long enough for the sound before the stall, the stall and the pre-buffer gathered again,
    // and more than 3 s of the stream after it.
    static constexpr double kListenSeconds = 11;
    static constexpr double kPauseAfterSeconds = 3;
    // Seconds of the stream, longer than the second of pre-buffer; in real time shorter than
    // the stream's 3 s read limit.
    static constexpr double kPauseSeconds = 2;
};

TEST_P(RadioStallTest, StallIsHeardAsSilenceThenTheStreamGoesOn)
{
    const Medium& medium = GetParam().medium;
    const std::vector<int16_t>& reference = Reference(medium);
    double seconds = static_cast<double>(reference.size() / static_cast<size_t>(medium.channels)) / medium.sampleRate;
    double bytesPerSecond = static_cast<double>(medium.bytes().size()) / seconds;
    auto pauseAfter = static_cast<long>(kPauseAfterSeconds * bytesPerSecond);
    Station station;
    ASSERT_TRUE(station.Start(Paced({"--burst", "0", "--pause-after", std::to_string(pauseAfter), "--pause-ms",
                                     std::to_string(WallMs(kPauseSeconds))}),
                              medium.file()));
    Listen(station.Url("/listen.pls"), kListenSeconds);
    ExpectFormat(medium);
    size_t sound = 0;
    std::vector<int16_t> played = Recorded(medium, kListenSeconds, kListenSeconds - 5, &sound);
    media::SourceAlignment alignment = Align(played, medium, sound);

    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    auto silences = Silences(played, medium, sound);
    ASSERT_FALSE(silences.empty()) << "the stall is heard as no digital silence: " << alignment.Map();
    // The silence is where the stall was: the sound before it reached the stream's pause point,
    // short of it by no more than 0.5 s, what a receiver's read and the decoder's frames may
    // hold back (the body holds a few bytes of metadata too, so the audio before the pause is
    // a little less than pauseAfter bytes).
    auto pauseFrame = static_cast<long>(static_cast<double>(pauseAfter) / bytesPerSecond * medium.sampleRate);
    long reached = alignment.ReachedBefore(silences.front().begin);
    EXPECT_LE(reached, pauseFrame) << "the silence at " << alignment.Seconds(static_cast<long>(silences.front().begin))
                                   << " of the recording comes after the pause point; " << alignment.Map();
    EXPECT_GE(reached, pauseFrame - static_cast<long>(medium.sampleRate / 2))
        << "silence at " << alignment.Seconds(static_cast<long>(silences.front().begin))
        << " of the recording, at " << alignment.Seconds(reached) << " of the source, before the stall at "
        << alignment.Seconds(pauseFrame) << "; " << alignment.Map();
    // Across every gap the source goes on where it was, less what was lost in cut frames.
    EXPECT_EQ(alignment.CheckContinuations(silences, medium.sampleRate / 10), "") << alignment.Map();
    // The sound comes back and plays on.
    size_t after = 0;
    for (const auto& block : alignment.blocks()) {
        after += block.played >= silences.back().end && block.source >= 0 ? 1 : 0;
    }
    EXPECT_GE(after, 30u) << "less than 3 s of the source after the last gap: " << alignment.Map();
}

INSTANTIATE_TEST_SUITE_P(WithoutBurst, RadioStallTest,
                         ::testing::Values(StallCase{kStereo128, Output::Virtual}, StallCase{kMono32, Output::Virtual},
                                           StallCase{kStereo128, Output::Alsa}),
                         [](const auto& info) { return StallCaseName(info.param); });

}  // namespace
