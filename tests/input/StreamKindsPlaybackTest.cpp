// Stations of other kinds than MPEG audio, end to end through the public header: a real Icecast
// fed by ffmpeg with AAC (its Content-Type named, and generic so that the bytes decide), and the
// demo station sending what no decoder takes. Played in real time onto the virtual output.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "decoders/AacMedia.h"
#include "decoders/FlacMedia.h"
#include "decoders/HeAacMedia.h"
#include "decoders/MpegTestMedia.h"
#include "decoders/OggMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/Icecast.h"
#include "input/Station.h"
#include "support/Alignment.h"
#include "support/Comparison.h"

namespace {

// AAC decoders agree within a few LSB on a frame decoded with its predecessor; the frames at the
// seams of ffmpeg's loop and at the listener's join are decoded without it and are not looked for.
constexpr int kDecoderTolerance = 32;

class StreamKindsTest : public PlaybackTest {
protected:
    // Stations pace themselves in real time.
    double OutputSpeed() const override { return 1.0; }

    std::vector<int16_t> PlayedInto(const std::string& path)
    {
        media::Wav wav;
        return media::ReadWav(path, &wav) ? media::Samples16(wav) : std::vector<int16_t>{};
    }

    bool WaitForTitle(const std::string& title)
    {
        return host.RunUntil([&] {
            auto titles = host.Texts(MSG_STREAM_TITLE);
            return !titles.empty() && titles.back() == "'" + title + "';";
        }, 20000);
    }

    // Two positions in this format told since the last in another.
    bool PlayedAt(int32_t rate, int32_t stereo)
    {
        return host.RunUntil([&] {
            int heard = 0;
            for (const auto& note : host.Notifications()) {
                if (note.code == MSG_POSITION) {
                    heard = note.format.sampleRate == rate && note.format.stereo == stereo ? heard + 1 : 0;
                }
            }
            return heard >= 2;
        }, 20000);
    }

    // The recording once it holds `seconds` of sound after its first in this format (the output
    // starts it afresh at each format), with where its sound starts; empty if it does not.
    std::vector<int16_t> HeardAt(const std::string& path, uint32_t rate, int channels, double seconds, size_t* soundFrom)
    {
        std::vector<int16_t> played;
        bool enough = host.RunUntil([&] {
            media::Wav wav;
            if (!media::ReadWav(path, &wav) || wav.sampleRate != rate || wav.channels != channels) {
                return false;
            }
            played = media::Samples16(wav);
            *soundFrom = media::FirstNonZero(played) / static_cast<size_t>(channels);
            return played.size() / static_cast<size_t>(channels) >= *soundFrom + static_cast<size_t>(seconds * rate);
        }, static_cast<unsigned>(seconds * 1000) + 20000);
        return enough ? played : std::vector<int16_t>{};
    }

    // Plays until the recording holds `seconds` of sound after its first, then stops the module.
    // *soundFrom: the stereo frame where the sound begins.
    std::vector<int16_t> RecordSound(const std::string& path, double seconds, uint32_t byteRate, size_t* soundFrom)
    {
        auto wanted = static_cast<size_t>(seconds * byteRate);
        bool enough = host.RunUntil([&] {
            std::vector<int16_t> played = PlayedInto(path);
            size_t sound = media::FirstNonZero(played);
            return sound < played.size() && (played.size() - sound) * 2 >= wanted;
        }, static_cast<unsigned>(seconds * 1000) + 30000);
        EXPECT_TRUE(enough);
        StopCast();
        EXPECT_TRUE(WaitForState(STATE_STOPPED));
        ExitVexaCast();
        std::vector<int16_t> played = PlayedInto(path);
        *soundFrom = media::FirstNonZero(played) / 2;
        return played;
    }
};

// The root mean square difference over the blocks the alignment located.
double LocatedRms(const media::SourceAlignment& alignment, const std::vector<int16_t>& played,
                  const std::vector<int16_t>& source, size_t blockFrames, int channels)
{
    double sum = 0;
    size_t n = 0;
    for (const auto& block : alignment.blocks()) {
        if (block.source < 0) {
            continue;
        }
        for (size_t i = 0; i < blockFrames * static_cast<size_t>(channels); ++i) {
            size_t p = block.played * static_cast<size_t>(channels) + i;
            size_t s = static_cast<size_t>(block.source) * static_cast<size_t>(channels) + i;
            if (p >= played.size() || s >= source.size()) {
                break;
            }
            double d = played[p] - source[s];
            sum += d * d;
            ++n;
        }
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 1e9;
}

TEST_F(StreamKindsTest, AnAacStationPlaysWhetherItsTypeSaysAacOrIsGenericWithTitlesFromIcy)
{
    media::TempDir media;
    std::string aac = media.File("station.aac");
    std::string heAac = media.File("he-v2.aac");
    ASSERT_TRUE(media::EncodeAac(aac, 44100, 2, 12.0));
    ASSERT_TRUE(media::EncodeHeAac(heAac, media::HeAac::V2, 44100, 12.0));
    const std::vector<int16_t> references[] = {media::FfmpegSamples(aac), media::FfmpegSamples(heAac)};
    struct Case {
        int file;  // 0: AAC-LC, 1: HE-AAC v2
        const char* contentType;
        double listen;  // seconds of sound recorded
        int kbps;
    };
    // HE-AAC v2 as stations send it: the ADTS headers tell a mono core at half the rate, and the
    // stream is stereo at 44.1 kHz.
    const Case cases[] = {{0, "audio/aac", 20.0, 128}, {0, "application/octet-stream", 6.0, 128},
                          {1, "audio/aacp", 8.0, 34}};
    for (const Case& c : cases) {
        const std::vector<int16_t>& reference = references[c.file];
        ASSERT_FALSE(reference.empty());
        // Each case records into a file of its own.
        std::string recording = dir.File("case-" + std::to_string(&c - cases) + ".wav");
        ExitVexaCast();
        media::UseVirtualOutput(recording, 1.0);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        radiotest::Icecast icecast;
        ASSERT_TRUE(icecast.Start(c.file == 0 ? aac : heAac, "AAC Test Station", radiotest::Icecast::Burst::Default,
                                  radiotest::Icecast::Feed{"adts", c.contentType, ""}));
        Play(icecast.Url("/radio.pls"));
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << c.contentType;
        ASSERT_TRUE(icecast.SetTitle("AAC Title One"));
        ASSERT_TRUE(WaitForTitle("AAC Title One")) << c.contentType;
        size_t sound = 0;
        std::vector<int16_t> played = RecordSound(recording, c.listen, 44100 * 4, &sound);

        EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"AAC Test Station"}) << c.contentType;
        ASSERT_GE(host.Count(MSG_POSITION), 2) << c.contentType;
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, 44100) << c.contentType;
                EXPECT_EQ(note.format.stereo, 1) << c.contentType;
                EXPECT_GT(note.format.bitrateKbps, 0) << c.contentType;
            }
        }
        // The bit rate is the average of the frames so far: near the encoder's once seconds of
        // them have played (the first frames of a variable rate may differ by half).
        EXPECT_NEAR(LastPosition()->format.bitrateKbps, c.kbps, c.kbps / 5) << c.contentType;
        const size_t block = 4410;  // 0.1 s
        media::SourceAlignment alignment(played, reference, 2, 44100, block, kDecoderTolerance, sound);
        EXPECT_EQ(alignment.Replays(), "") << c.contentType << ": " << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10)
            << c.contentType << ": " << alignment.Map();
        EXPECT_LE(LocatedRms(alignment, played, reference, block, 2), 2.0) << c.contentType;
        for (const auto& gap : media::DigitalSilences(played, 2, 44100 / 200, sound)) {
            ADD_FAILURE() << c.contentType << ": digital silence at "
                          << alignment.Range(static_cast<long>(gap.begin), static_cast<long>(gap.end));
        }

        host.Clear();
    }
}

// Ogg stations: Vorbis checked against oggdec's decode (the same library: exact but at the seams),
// Opus against ffmpeg's decode through libopus; the link's comments give the title, also when the
// station's admin sets one.
TEST_F(StreamKindsTest, OggVorbisAndOpusStationsPlayWithTheTitlesOfTheirComments)
{
    media::TempDir media;
    std::string wav = media.File("station.wav");
    ASSERT_TRUE(media::WriteWav16(wav, 48000, 2, media::Signal(48000, 2, 12.0)));
    std::string vorbis = media.File("station.ogg");
    std::string opus = media.File("station.opus");
    ASSERT_TRUE(media::Run("oggenc -Q -q 4 -a 'Ogg Artist' -t 'Vorbis Song' -o '" + vorbis + "' '" + wav + "'"));
    ASSERT_TRUE(media::Run("opusenc --quiet --bitrate 96 --artist 'Ogg Artist' --title 'Opus Song' '" + wav + "' '" +
                           opus + "'"));
    struct Case {
        std::string file;
        const char* contentType;
        std::vector<int16_t> reference;
        int tolerance;
        const char* title;
        // After a title set through Icecast's admin interface, which rebuilds a Vorbis stream's
        // comments (a new link, the artist kept) and takes none for Opus.
        const char* adminTitle;
    };
    const Case cases[] = {
        {vorbis, "application/ogg", media::OggdecSamples(vorbis), 8, "'Ogg Artist - Vorbis Song';",
         "'Ogg Artist - Admin Title';"},
        {opus, "audio/ogg", media::FfmpegSamples(opus, "libopus"), 8, "'Ogg Artist - Opus Song';", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.reference.empty()) << c.file;
        std::string recording = dir.File(c.file.substr(c.file.rfind('.') + 1) + ".wav");
        ExitVexaCast();
        media::UseVirtualOutput(recording, 1.0);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        radiotest::Icecast icecast;
        ASSERT_TRUE(icecast.Start(c.file, "Ogg Test Station", radiotest::Icecast::Burst::Default,
                                  radiotest::Icecast::Feed{"ogg", c.contentType, ""}));
        Play(icecast.Url("/radio.pls"));
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << c.file;
        auto told = [&](const char* title) {
            return host.RunUntil([&] {
                auto titles = host.Texts(MSG_STREAM_TITLE);
                return std::find(titles.begin(), titles.end(), title) != titles.end();
            }, 20000);
        };
        ASSERT_TRUE(told(c.title)) << c.file;
        if (c.adminTitle != nullptr) {
            ASSERT_TRUE(icecast.SetTitle("Admin Title"));
            ASSERT_TRUE(told(c.adminTitle)) << c.file;
        }
        size_t sound = 0;
        std::vector<int16_t> played = RecordSound(recording, 20.0, 48000 * 4, &sound);

        ASSERT_GE(host.Count(MSG_POSITION), 2) << c.file;
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, 48000) << c.file;
                EXPECT_EQ(note.format.stereo, 1) << c.file;
            }
        }
        const size_t block = 4800;  // 0.1 s
        media::SourceAlignment alignment(played, c.reference, 2, 48000, block, c.tolerance, sound);
        EXPECT_EQ(alignment.Replays(), "") << c.file << ": " << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << c.file << ": " << alignment.Map();
        EXPECT_LE(LocatedRms(alignment, played, c.reference, block, 2), 2.0) << c.file;
        for (const auto& gap : media::DigitalSilences(played, 2, 48000 / 200, sound)) {
            ADD_FAILURE() << c.file << ": digital silence at "
                          << alignment.Range(static_cast<long>(gap.begin), static_cast<long>(gap.end)) << "; "
                          << alignment.Map();
        }
        host.Clear();
    }
}

// FLAC stations: Ogg FLAC, whose header pages Icecast sends each new listener first (the title
// from their comments), and native FLAC as audio/flac, which Icecast passes on as it comes, so
// that the listener joins inside a frame and long after the STREAMINFO. Lossless: what is heard
// is the file, sample for sample.
TEST_F(StreamKindsTest, FlacStationsInOggAndNativePlayTheirSoundExactly)
{
    media::TempDir media;
    std::string flac = media.File("station.flac");
    ASSERT_TRUE(media::EncodeFlac(flac, 44100, 2, 16, 8.0, "--tag=ARTIST='Flac Artist' --tag=TITLE='Flac Song'"));
    std::vector<int32_t> decoded = media::FlacToolSamples(flac, 16);
    const std::vector<int16_t> reference(decoded.begin(), decoded.end());
    ASSERT_FALSE(reference.empty());
    struct Case {
        const char* muxer;
        const char* contentType;
    };
    for (const Case& c : {Case{"ogg", "audio/ogg"}, Case{"flac", "audio/flac"}}) {
        std::string recording = dir.File(std::string(c.muxer) + ".wav");
        ExitVexaCast();
        media::UseVirtualOutput(recording, 1.0);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        radiotest::Icecast icecast;
        ASSERT_TRUE(icecast.Start(flac, "FLAC Test Station", radiotest::Icecast::Burst::Default,
                                  radiotest::Icecast::Feed{c.muxer, c.contentType, ""}));
        Play(icecast.Url("/radio.pls"));
        ASSERT_TRUE(WaitForState(STATE_PLAYING)) << c.muxer;
        if (std::string(c.muxer) == "ogg") {
            EXPECT_TRUE(host.RunUntil([&] {
                auto titles = host.Texts(MSG_STREAM_TITLE);
                return std::find(titles.begin(), titles.end(), "'Flac Artist - Flac Song';") != titles.end();
            }, 20000));
        }
        size_t sound = 0;
        std::vector<int16_t> played = RecordSound(recording, 10.0, 44100 * 4, &sound);
        ASSERT_GE(host.Count(MSG_POSITION), 2) << c.muxer;
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, 44100) << c.muxer;
                EXPECT_EQ(note.format.stereo, 1) << c.muxer;
            }
        }
        const size_t block = 4410;
        media::SourceAlignment alignment(played, reference, 2, 44100, block, 0, sound);
        EXPECT_EQ(alignment.Replays(), "") << c.muxer << ": " << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << c.muxer << ": " << alignment.Map();
        EXPECT_EQ(LocatedRms(alignment, played, reference, block, 2), 0.0) << c.muxer;
        for (const auto& gap : media::DigitalSilences(played, 2, 44100 / 200, sound)) {
            ADD_FAILURE() << c.muxer << ": digital silence at "
                          << alignment.Range(static_cast<long>(gap.begin), static_cast<long>(gap.end)) << "; "
                          << alignment.Map();
        }
        host.Clear();
    }
}

// A chained Ogg stream sent once by the demo station, each link at a rate of its own: links of one
// codec, and links whose codec changes (what a source client or a fallback mount sends) and back.
// The output reopens for each link without a stop told, and each link is heard whole, in order,
// with its title. ALSA's file device names its file by the rate, so each link's sound is kept
// apart.
struct ChainLink {
    const char* codec;  // Vorbis (oggenc), Flac (the flac tool), FlacFfmpeg (ffmpeg) or Opus (opusenc)
    uint32_t rate;
};

struct ChainCase {
    const char* name;
    std::vector<ChainLink> links;
};

void PrintTo(const ChainCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamKindsChainTest : public StreamKindsTest, public ::testing::WithParamInterface<ChainCase> {};

// The link encoded into path from the test signal, titled and serialled by its place; its
// reference decode into *reference.
bool EncodeLink(const ChainLink& link, int index, const std::string& path, std::vector<int16_t>* reference)
{
    const std::string codec = link.codec;
    const std::string title = "Link " + std::to_string(index + 1);
    const std::string serial = std::to_string(index + 1);
    const std::string wav = path + ".wav";
    const double seconds = 4.0;
    if (codec == "Flac") {
        if (!media::EncodeFlac(path, link.rate, 2, 16, seconds, "--ogg --serial-number=" + serial + " --tag=TITLE='" + title + "'")) {
            return false;
        }
        std::vector<int32_t> decoded = media::FlacToolSamples(path, 16);
        reference->assign(decoded.begin(), decoded.end());
        return !reference->empty();
    }
    std::vector<int16_t> signal = media::Signal(link.rate, 2, seconds);
    if (!media::WriteWav16(wav, link.rate, 2, signal)) {
        return false;
    }
    if (codec == "FlacFfmpeg") {
        *reference = signal;  // lossless
        return media::Run("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a flac -f ogg -serial_offset " + serial +
                          " -metadata TITLE='" + title + "' '" + path + "'");
    }
    if (codec == "Opus") {
        std::string decoded = path + ".decoded.wav";
        media::Wav heard;
        if (!media::Run("opusenc --quiet --bitrate 96 --serial " + serial + " --title '" + title + "' '" + wav + "' '" + path + "'") ||
            !media::Run("opusdec --quiet --no-dither --rate 48000 '" + path + "' '" + decoded + "'") ||
            !media::ReadWav(decoded, &heard)) {
            return false;
        }
        *reference = media::Samples16(heard);
        return !reference->empty();
    }
    if (!media::Run("oggenc -Q -s " + serial + " -t '" + title + "' -o '" + path + "' '" + wav + "'")) {
        return false;
    }
    *reference = media::OggdecSamples(path);
    return !reference->empty();
}

TEST_P(StreamKindsChainTest, AChainedOggStreamPlaysEveryLinkWholeAtItsRateWithItsTitle)
{
    const std::vector<ChainLink>& links = GetParam().links;
    media::TempDir media;
    std::string chained = media.File("chained.ogg");
    std::vector<uint8_t> bytes;
    std::vector<std::vector<int16_t>> references(links.size());
    std::vector<std::string> titles;
    std::vector<int32_t> rates;
    for (size_t i = 0; i < links.size(); ++i) {
        std::string path = media.File("link" + std::to_string(i) + ".ogg");
        ASSERT_TRUE(EncodeLink(links[i], static_cast<int>(i), path, &references[i])) << links[i].codec;
        std::vector<uint8_t> link = media::ReadFile(path);
        bytes.insert(bytes.end(), link.begin(), link.end());
        titles.push_back("'Link " + std::to_string(i + 1) + "';");
        rates.push_back(static_cast<int32_t>(links[i].rate));
    }
    ASSERT_TRUE(media::WriteFile(chained, bytes));
    ExitVexaCast();
    ASSERT_TRUE(media::UseAlsaFileDevice(dir, dir.File("heard-%r.wav"), "wav"));
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    radiotest::Station station;
    ASSERT_TRUE(station.Start({"--content-type", "application/ogg", "--no-metaint", "--close-after",
                               std::to_string(bytes.size())},
                              chained));
    Play("127.0.0.1:" + std::to_string(station.port()));
    // The station closes after the file: the stream ends once all of it is heard, the device
    // closed and its file complete.
    ASSERT_TRUE(WaitForState(STATE_ENDED));
    EXPECT_EQ(host.Texts(MSG_STREAM_TITLE), titles);
    // Nothing stopped or ended the stream in between: its one end is the last state told.
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));
    int ends = 0;
    for (const auto& note : host.Notifications()) {
        ends += note.code == MSG_STATE && note.data == STATE_ENDED ? 1 : 0;
    }
    EXPECT_EQ(ends, 1);
    ExitVexaCast();
    for (size_t link = 0; link < links.size(); ++link) {
        const uint32_t rate = links[link].rate;
        std::vector<int16_t> played = PlayedInto(dir.File("heard-" + std::to_string(rate) + ".wav"));
        size_t sound = media::FirstNonZero(played) / 2;  // a frame, as the alignment counts
        size_t block = rate / 10;
        media::SourceAlignment alignment(played, references[link], 2, rate, block, 8, sound);
        EXPECT_EQ(alignment.Replays(), "") << link << ": " << alignment.Map();
        // Every block but a last partial one.
        EXPECT_GE(alignment.Located() + 1, references[link].size() / 2 / block) << link << ": " << alignment.Map();
        EXPECT_GE(played.size() / 2 - sound + block, references[link].size() / 2) << link;
    }
    // Each link's format was told in the order of the links.
    std::vector<int32_t> rateOrder;
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_POSITION && (rateOrder.empty() || rateOrder.back() != note.format.sampleRate)) {
            rateOrder.push_back(note.format.sampleRate);
        }
    }
    EXPECT_EQ(rateOrder, rates);
    // The stream's time goes on across the links, whatever decoder plays them.
    int32_t last = 0;
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_POSITION) {
            EXPECT_GE(note.format.positionSeconds, last);
            last = note.format.positionSeconds;
        }
    }
    EXPECT_GE(last, static_cast<int32_t>(4 * links.size()) - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Links, StreamKindsChainTest,
    ::testing::Values(ChainCase{"Vorbis", {{"Vorbis", 44100}, {"Vorbis", 22050}}},
                      ChainCase{"Flac", {{"Flac", 44100}, {"Flac", 22050}}},
                      ChainCase{"VorbisFlacOpusVorbis",
                                {{"Vorbis", 44100}, {"FlacFfmpeg", 22050}, {"Opus", 48000}, {"Vorbis", 32000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An Icecast Ogg station of Vorbis whose source goes away and comes back: Icecast moves the
// listener to the fallback mount (Vorbis, or Ogg FLAC from ffmpeg) and back, each move
// starting a new link of another rate, and of another codec but for Vorbis. The stream plays on
// across both, each link's title told, the output following each rate, nothing stopped or ended.
struct FallbackCodec {
    const char* name;
    uint32_t rate;
    const char* encoder;  // from {wav} into {out}, titled 'Fallback Song'
};

void PrintTo(const FallbackCodec& c, std::ostream* out)
{
    *out << c.name;
}

class StreamKindsOggFallbackTest : public StreamKindsTest, public ::testing::WithParamInterface<FallbackCodec> {};

TEST_P(StreamKindsOggFallbackTest, AnOggStationPlaysOnAcrossItsSourceReconnectingWithEachLinksTitle)
{
    const FallbackCodec& codec = GetParam();
    media::TempDir media;
    std::string live = media.File("live.ogg");
    std::string fallback = media.File("fallback.ogg");
    const uint32_t fallbackRate = codec.rate;
    ASSERT_TRUE(media::WriteWav16(live + ".wav", 44100, 2, media::Signal(44100, 2, 8.0)));
    ASSERT_TRUE(media::WriteWav16(fallback + ".wav", fallbackRate, 2, media::Signal(fallbackRate, 2, 8.0)));
    ASSERT_TRUE(media::Run("oggenc -Q -t 'Live Song' -o '" + live + "' '" + live + ".wav'"));
    std::string encode = codec.encoder;
    encode.replace(encode.find("{wav}"), 5, "'" + fallback + ".wav'");
    encode.replace(encode.find("{out}"), 5, "'" + fallback + "'");
    ASSERT_TRUE(media::Run(encode));
    radiotest::Icecast icecast;
    ASSERT_TRUE(icecast.Start(live, "Ogg Test Station", radiotest::Icecast::Burst::Default,
                              radiotest::Icecast::Feed{"ogg", "application/ogg", fallback}));
    Play(icecast.Url("/radio.pls"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    auto told = [&](const char* title, size_t times) {
        return host.RunUntil([&] {
            auto titles = host.Texts(MSG_STREAM_TITLE);
            return static_cast<size_t>(std::count(titles.begin(), titles.end(), title)) >= times;
        }, 20000);
    };
    ASSERT_TRUE(told("'Live Song';", 1));
    ASSERT_TRUE(PlayedAt(44100, 1));
    ASSERT_TRUE(icecast.DropSource());
    ASSERT_TRUE(told("'Fallback Song';", 1));
    ASSERT_TRUE(PlayedAt(static_cast<int32_t>(fallbackRate), 1));
    ASSERT_TRUE(icecast.RestartSource());
    ASSERT_TRUE(told("'Live Song';", 2));
    ASSERT_TRUE(PlayedAt(44100, 1));
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_ENDED));
    StopCast();
    ASSERT_TRUE(WaitForState(STATE_STOPPED));
    std::vector<int32_t> rateOrder;
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_POSITION && (rateOrder.empty() || rateOrder.back() != note.format.sampleRate)) {
            rateOrder.push_back(note.format.sampleRate);
        }
    }
    EXPECT_EQ(rateOrder, (std::vector<int32_t>{44100, static_cast<int32_t>(fallbackRate), 44100}));
    EXPECT_EQ(host.Texts(MSG_HTTP_STATUS), std::vector<std::string>{"Ogg Test Station"});
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, StreamKindsOggFallbackTest,
    ::testing::Values(FallbackCodec{"Vorbis", 22050, "oggenc -Q -t 'Fallback Song' -o {out} {wav}"},
                      FallbackCodec{"Flac", 22050,
                                    "ffmpeg -nostdin -loglevel error -y -i {wav} -c:a flac -f ogg "
                                    "-metadata TITLE='Fallback Song' {out}"}),
    [](const auto& info) { return std::string(info.param.name); });

// AAC and MPEG stations whose source goes away and comes back, the fallback mount at another rate
// and channel count: the output follows each format the stream comes at, every stretch heard at
// its own speed and without a replay, and nothing stopped or ended until the host stops it.
class StreamKindsFallbackTest : public StreamKindsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(StreamKindsFallbackTest, AnAacOrMpegStationPlaysOnAtTheFormatOfEachSourceItMovesTo)
{
    struct Stretch {
        std::string file;
        uint32_t rate;
        int channels;
        std::vector<int16_t> reference;
    };
    struct Case {
        const char* muxer;
        const char* contentType;
        Stretch live;
        Stretch fallback;
        int tolerance;
    };
    media::TempDir media;
    Case c;
    if (GetParam() == "Aac") {
        std::string live = media.File("live.aac");
        std::string fallback = media.File("fallback.aac");
        ASSERT_TRUE(media::EncodeAac(live, 44100, 2, 12.0));
        ASSERT_TRUE(media::EncodeAac(fallback, 48000, 1, 12.0, 64));
        c = {"adts", "audio/aac", {live, 44100, 2, media::FfmpegSamples(live)},
             {fallback, 48000, 1, media::FfmpegSamples(fallback)}, kDecoderTolerance};
    } else {
        c = {"mp3", "audio/mpeg",
             {radiotest::TestMp3(), 44100, 2, mpegtest::DecodeReference(radiotest::TestMp3Bytes()).samples},
             {radiotest::TestMp3Mono(), 22050, 1, mpegtest::DecodeReference(radiotest::TestMp3MonoBytes()).samples},
             mpegtest::kDitherTolerance};
    }
    radiotest::Icecast icecast;
    ASSERT_TRUE(icecast.Start(c.live.file, "Fallback Test Station", radiotest::Icecast::Burst::Default,
                              radiotest::Icecast::Feed{c.muxer, c.contentType, c.fallback.file}));
    Play(icecast.Url("/radio.pls"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    // Three seconds of each stretch, each found in its source at its own rate.
    auto heard = [&](const Stretch& stretch, const char* which) {
        ASSERT_TRUE(PlayedAt(static_cast<int32_t>(stretch.rate), stretch.channels - 1)) << which;
        size_t sound = 0;
        std::vector<int16_t> played = HeardAt(Recording(), stretch.rate, stretch.channels, 3.0, &sound);
        ASSERT_FALSE(played.empty()) << which;
        ASSERT_FALSE(stretch.reference.empty()) << which;
        media::SourceAlignment alignment(played, stretch.reference, stretch.channels, stretch.rate, stretch.rate / 10,
                                         c.tolerance, sound);
        EXPECT_EQ(alignment.Replays(), "") << which << ": " << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 8 / 10) << which << ": " << alignment.Map();
    };
    heard(c.live, "live");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(icecast.DropSource());
    heard(c.fallback, "fallback");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(icecast.RestartSource());
    heard(c.live, "live again");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_ENDED));
    StopCast();
    ASSERT_TRUE(WaitForState(STATE_STOPPED));
    std::vector<std::pair<int32_t, int32_t>> formats;
    for (const auto& note : host.Notifications()) {
        std::pair<int32_t, int32_t> format{note.format.sampleRate, note.format.stereo};
        if (note.code == MSG_POSITION && (formats.empty() || formats.back() != format)) {
            formats.push_back(format);
        }
    }
    const std::pair<int32_t, int32_t> live{44100, 1};
    const std::pair<int32_t, int32_t> fallback{static_cast<int32_t>(c.fallback.rate), c.fallback.channels - 1};
    EXPECT_EQ(formats, (std::vector<std::pair<int32_t, int32_t>>{live, fallback, live}));
}

INSTANTIATE_TEST_SUITE_P(AacAndMpeg, StreamKindsFallbackTest, ::testing::Values("Aac", "Mpeg"),
                         [](const auto& info) { return info.param; });

TEST_F(StreamKindsTest, AStationOfAKindNoDecoderTakesIsRefusedAtOnceNamingWhatItSends)
{
    radiotest::Station station;
    ASSERT_TRUE(station.Start({"--garbage-after-header", "--content-type", "audio/x-ms-wma"}));
    Play("127.0.0.1:" + std::to_string(station.port()));
    ASSERT_TRUE(WaitForState(STATE_ENDED));
    EXPECT_EQ(host.Texts(MSG_UNSUPPORTED_STREAM), std::vector<std::string>{"audio/x-ms-wma"});
    // Told before the end, and nothing played.
    bool toldFirst = false;
    for (const auto& note : host.Notifications()) {
        toldFirst = toldFirst || note.code == MSG_UNSUPPORTED_STREAM;
        if (note.code == MSG_STATE && note.data == STATE_ENDED) {
            EXPECT_TRUE(toldFirst);
        }
    }
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_PLAYING));
    EXPECT_EQ(host.Count(MSG_POSITION), 0);
}

}  // namespace
