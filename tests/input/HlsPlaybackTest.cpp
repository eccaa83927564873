// HLS stations end to end through the public header. ffmpeg's HLS muxer writes live stations (TS,
// fMP4, AES-128, a master playlist of two variants) and whole recordings into a web root that
// nginx serves on loopback; our own code writes what ffmpeg does not (packed audio, ID3 timed
// metadata in TS, titles in EXTINF, a discontinuity to another rate). Live stations are heard in
// real time on the virtual output and aligned with ffmpeg's decode of their source; playlists with
// an end play faster than real time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/AacMedia.h"
#include "decoders/MpegTestMedia.h"
#include "engine/PlaybackFixture.h"
#include "input/HlsLivePlaylist.h"
#include "input/HlsOrigin.h"
#include "input/HttpsFront.h"
#include "input/SegmentedAudio.h"
#include "input/TsSegmentWriter.h"
#include "support/Alignment.h"
#include "support/Comparison.h"

namespace {

using radiotest::HlsWriter;
using radiotest::SegmentFile;

// libfaad and ffmpeg's AAC decoder agree within a few LSB on a frame decoded with its
// predecessor; a frame decoded without one (the first heard, the seam of a loop) differs more
// and is not looked for.
constexpr int kAacTolerance = 32;

// A source file of a station and what it decodes to.
struct Source {
    std::string file;
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> reference;  // interleaved 16-bit
    int tolerance = 0;
    size_t frames() const { return reference.size() / static_cast<size_t>(channels); }
};

Source AacSource(const media::TempDir& dir, const std::string& name, uint32_t rate, int channels, double seconds,
                 int kbps = 128)
{
    Source source{dir.File(name + ".aac"), rate, channels, {}, kAacTolerance};
    if (media::EncodeAac(source.file, rate, channels, seconds, kbps)) {
        source.reference = media::FfmpegSamples(source.file);
    }
    return source;
}

// lame at 128 kbit/s without its Info frame, decoded by a bare libmad loop: the module's MPEG
// decoder is libmad with dither.
Source Mp3Source(const media::TempDir& dir, const std::string& name, double seconds)
{
    Source source{dir.File(name + ".mp3"), 44100, 2, {}, mpegtest::kDitherTolerance};
    std::string wav = dir.File(name + ".wav");
    if (mpegtest::MakeWav(wav, 44100, 2, seconds) && mpegtest::EncodeCbr(wav, source.file, 128, false, true)) {
        source.reference = mpegtest::DecodeReference(media::ReadFile(source.file)).samples;
    }
    return source;
}

std::vector<int16_t> ReadRecording(const std::string& path)
{
    media::Wav wav;
    return media::ReadWav(path, &wav) ? media::Samples16(wav) : std::vector<int16_t>{};
}

// The root mean square difference over the blocks the alignment located.
double LocatedRms(const media::SourceAlignment& alignment, const std::vector<int16_t>& played, const Source& source,
                  size_t blockFrames)
{
    double sum = 0;
    size_t n = 0;
    const auto channels = static_cast<size_t>(source.channels);
    for (const auto& block : alignment.blocks()) {
        if (block.source < 0) {
            continue;
        }
        for (size_t i = 0; i < blockFrames * channels; ++i) {
            size_t p = block.played * channels + i;
            size_t s = static_cast<size_t>(block.source) * channels + i;
            if (p >= played.size() || s >= source.reference.size()) {
                break;
            }
            double d = played[p] - source.reference[s];
            sum += d * d;
            ++n;
        }
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 1e9;
}

size_t SilentBlocks(const media::SourceAlignment& alignment)
{
    return static_cast<size_t>(std::count_if(alignment.blocks().begin(), alignment.blocks().end(),
                                             [](const auto& block) { return block.silent; }));
}

// The BANDWIDTH of each variant of a master playlist, in its order.
std::vector<int32_t> Bandwidths(const std::string& master)
{
    std::vector<int32_t> bandwidths;
    for (size_t at = master.find("BANDWIDTH="); at != std::string::npos; at = master.find("BANDWIDTH=", at + 1)) {
        bandwidths.push_back(std::atoi(master.c_str() + at + 10));
    }
    return bandwidths;
}

std::string Quoted(const std::string& title)
{
    return "'" + title + "';";
}

class HlsTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        std::string error;
        ASSERT_TRUE(origin.Start(&error)) << error;
    }

    // Every HLS notice of this kind (HLS_NOTICE_), in order.
    std::vector<HlsNotice> NoticesOf(int32_t kind) const
    {
        std::vector<HlsNotice> notices = host.Notices();
        notices.erase(std::remove_if(notices.begin(), notices.end(),
                                     [kind](const HlsNotice& notice) { return notice.kind != kind; }),
                      notices.end());
        return notices;
    }

    bool WaitForNotice(int32_t kind, unsigned timeoutMs = 30000)
    {
        return host.RunUntil([&] { return !NoticesOf(kind).empty(); }, timeoutMs);
    }

    // Plays until the recording holds `seconds` of sound after its first, then stops the module.
    // *soundFrom: the frame where the sound begins.
    std::vector<int16_t> RecordSound(double seconds, const Source& source, size_t* soundFrom)
    {
        const auto channels = static_cast<size_t>(source.channels);
        const auto wanted = static_cast<size_t>(seconds * source.rate) * channels;
        bool enough = host.RunUntil([&] {
            std::vector<int16_t> played = Played();
            size_t sound = media::FirstNonZero(played);
            return sound < played.size() && played.size() - sound >= wanted;
        }, static_cast<unsigned>(seconds * 1000) + 30000);
        EXPECT_TRUE(enough) << "no " << seconds << " s of sound";
        StopCast();
        EXPECT_TRUE(WaitForState(STATE_STOPPED));
        ExitVexaCast();
        std::vector<int16_t> played = Played();
        *soundFrom = media::FirstNonZero(played) / channels;
        return played;
    }

    // The sound from soundFrom on is the source's, each stretch heard once and in order, without
    // a gap of digital silence.
    void ExpectHeardAsSource(const std::vector<int16_t>& played, const Source& source, size_t soundFrom)
    {
        ASSERT_FALSE(source.reference.empty()) << source.file;
        const size_t block = source.rate / 10;
        media::SourceAlignment alignment(played, source.reference, source.channels, source.rate, block,
                                         source.tolerance, soundFrom);
        EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
        EXPECT_GE(alignment.Located(), alignment.blocks().size() * 9 / 10) << alignment.Map();
        EXPECT_LE(LocatedRms(alignment, played, source, block), 2.0);
        for (const auto& gap : media::DigitalSilences(played, source.channels, source.rate / 200, soundFrom)) {
            ADD_FAILURE() << "digital silence at "
                          << alignment.Range(static_cast<long>(gap.begin), static_cast<long>(gap.end)) << "; "
                          << alignment.Map();
        }
    }

    void ExpectFormat(const Source& source)
    {
        ASSERT_GE(host.Count(MSG_POSITION), 2);
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.sampleRate, static_cast<int32_t>(source.rate));
                EXPECT_EQ(note.format.stereo, source.channels == 2 ? 1 : 0);
            }
        }
    }

    radiotest::HlsOrigin origin;
};

// ---- Live stations, heard in real time ----------------------------------------------------------

class HlsLiveTest : public HlsTest {
protected:
    double OutputSpeed() const override { return 1.0; }

    // ffmpeg's live TS station of a 12 s stereo source, played from its live edge: true once it
    // plays.
    bool PlayLiveStation(const media::TempDir& media, Source* source)
    {
        *source = AacSource(media, "station", 44100, 2, 12.0);
        HlsWriter writer;
        writer.sources = {source->file};
        if (source->reference.empty() || !origin.Write(writer) || !origin.WaitForSegments("live.m3u8", 3)) {
            return false;
        }
        Play(origin.Url("live.m3u8"));
        return WaitForState(STATE_PLAYING, 30000);
    }
};

enum class LiveForm { Ts, Fmp4OverHttps, Aes128Ts, MasterOfTwoVariants, PackedAac, PackedMp3 };

class HlsLiveFormTest : public HlsLiveTest, public ::testing::WithParamInterface<LiveForm> {};

// 20 s of each form of live station, from the live edge on: the source's sound, each stretch once
// and in order, with no gap, at the source's format; nothing failed, missed or ended.
TEST_P(HlsLiveFormTest, TwentySecondsPlayAsTheSourceWithoutReplayOrGap)
{
    media::TempDir media;
    const LiveForm form = GetParam();
    const bool mp3 = form == LiveForm::PackedMp3;
    const Source source = mp3 ? Mp3Source(media, "station", 12.0) : AacSource(media, "station", 44100, 2, 12.0);
    ASSERT_FALSE(source.reference.empty());
    radiotest::SegmentedAudio cut;
    radiotest::HlsLivePlaylist publisher;
    std::unique_ptr<radiotest::CaFileSetting> trust;
    std::string url;
    switch (form) {
    case LiveForm::Ts:
    case LiveForm::Fmp4OverHttps:
    case LiveForm::Aes128Ts: {
        HlsWriter writer;
        writer.sources = {source.file};
        writer.segments = form == LiveForm::Fmp4OverHttps ? HlsWriter::Segments::Fmp4 : HlsWriter::Segments::Ts;
        writer.aes128 = form == LiveForm::Aes128Ts;
        ASSERT_TRUE(origin.Write(writer));
        // Three segments: the live edge lies three target durations before the end.
        ASSERT_TRUE(origin.WaitForSegments("live.m3u8", 3));
        if (form == LiveForm::Fmp4OverHttps) {
            trust = std::make_unique<radiotest::CaFileSetting>(radiotest::TestCaFile());
            url = origin.HttpsUrl("live.m3u8");
        } else {
            url = origin.Url("live.m3u8");
        }
        break;
    }
    case LiveForm::MasterOfTwoVariants: {
        // The other variant, at a quarter of the rate, in mono: what plays tells which was chosen.
        Source low = AacSource(media, "low", 44100, 1, 12.0, 32);
        ASSERT_FALSE(low.reference.empty());
        HlsWriter writer;
        writer.sources = {source.file, low.file};
        ASSERT_TRUE(origin.Write(writer));
        ASSERT_TRUE(origin.WaitForSegments("live0.m3u8", 3));
        ASSERT_TRUE(origin.WaitForSegments("live1.m3u8", 3));
        url = origin.Url("master.m3u8");
        break;
    }
    case LiveForm::PackedAac:
    case LiveForm::PackedMp3:
        ASSERT_TRUE(cut.Load(source.file, 2.0));
        ASSERT_TRUE(publisher.Start(origin.File(""), "packed.m3u8", [&](uint64_t k) {
            return SegmentFile{"packed" + std::to_string(k) + (mp3 ? ".mp3" : ".aac"), cut.Packed(k, "", ""),
                               cut.Seconds(k), "", false};
        }));
        url = origin.Url("packed.m3u8");
        break;
    }
    Play(url);
    ASSERT_TRUE(WaitForState(STATE_PLAYING, 30000));
    size_t sound = 0;
    std::vector<int16_t> played = RecordSound(20.0, source, &sound);

    ExpectFormat(source);
    ExpectHeardAsSource(played, source, sound);
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_ENDED));
    EXPECT_EQ(host.Count(MSG_BAD_URL), 0);
    EXPECT_TRUE(NoticesOf(HLS_NOTICE_SEGMENT_FAILED).empty());
    EXPECT_TRUE(NoticesOf(HLS_NOTICE_SEGMENTS_MISSED).empty());
    if (form == LiveForm::MasterOfTwoVariants) {
        // The highest bandwidth, told once with the variant's codecs and server.
        std::vector<int32_t> bandwidths = Bandwidths(origin.Text("master.m3u8"));
        ASSERT_EQ(bandwidths.size(), 2u);
        ASSERT_GT(bandwidths[0], bandwidths[1]);
        std::vector<HlsNotice> variants = NoticesOf(HLS_NOTICE_VARIANT);
        EXPECT_EQ(variants.size(), 1u);
        for (const HlsNotice& variant : variants) {
            EXPECT_EQ(variant.bandwidth, bandwidths[0]);
            EXPECT_STREQ(variant.codecs, "mp4a.40.2");
            EXPECT_STREQ(variant.host, "127.0.0.1");
        }
    } else {
        // A media playlist has no variants to tell of.
        EXPECT_TRUE(NoticesOf(HLS_NOTICE_VARIANT).empty());
    }
}

const char* FormText(LiveForm form)
{
    static const char* const names[] = {"Ts", "Fmp4OverHttps", "Aes128Ts", "MasterOfTwoVariants", "PackedAac",
                                        "PackedMp3"};
    return names[static_cast<int>(form)];
}

void PrintTo(LiveForm form, std::ostream* out)
{
    *out << FormText(form);
}

std::string FormName(const ::testing::TestParamInfo<LiveForm>& info)
{
    return FormText(info.param);
}

INSTANTIATE_TEST_SUITE_P(Forms, HlsLiveFormTest,
                         ::testing::Values(LiveForm::Ts, LiveForm::Fmp4OverHttps, LiveForm::Aes128Ts,
                                           LiveForm::MasterOfTwoVariants, LiveForm::PackedAac, LiveForm::PackedMp3),
                         FormName);

// The newest segment is deleted before the module fetches it: it is skipped and told, its time
// passes as silence, and the sound after it takes the source up where the segment after it
// starts; nothing is replayed and the station plays on.
TEST_F(HlsLiveTest, ASegmentDeletedBeforeItIsFetchedIsSkippedAsSilenceAndPlayGoesOn)
{
    media::TempDir media;
    const Source source = AacSource(media, "station", 44100, 2, 12.0);
    ASSERT_FALSE(source.reference.empty());
    HlsWriter writer;
    writer.sources = {source.file};
    ASSERT_TRUE(origin.Write(writer));
    ASSERT_TRUE(origin.WaitForSegments("live.m3u8", 4));
    const std::string text = origin.Text("live.m3u8");
    const std::vector<radiotest::PlaylistEntry> entries = radiotest::PlaylistEntries(text);
    const radiotest::PlaylistEntry deleted = entries.back();
    const int64_t sequence = static_cast<int64_t>(radiotest::MediaSequence(text) + entries.size() - 1);
    ASSERT_TRUE(origin.RemoveFile(deleted.uri));
    Play(origin.Url("live.m3u8"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING, 30000));
    EXPECT_TRUE(WaitForNotice(HLS_NOTICE_SEGMENT_FAILED));
    size_t sound = 0;
    std::vector<int16_t> played = RecordSound(16.0, source, &sound);

    std::vector<HlsNotice> failed = NoticesOf(HLS_NOTICE_SEGMENT_FAILED);
    EXPECT_EQ(failed.size(), 1u);
    for (const HlsNotice& notice : failed) {
        EXPECT_EQ(notice.sequence, sequence);
        EXPECT_EQ(notice.status, 404);
        EXPECT_STREQ(notice.host, "127.0.0.1");
    }
    ASSERT_FALSE(host.Has(MSG_STATE, STATE_ENDED));

    const size_t block = source.rate / 10;
    media::SourceAlignment alignment(played, source.reference, 2, source.rate, block, source.tolerance, sound);
    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    EXPECT_GE(alignment.Located(), (alignment.blocks().size() - SilentBlocks(alignment)) * 9 / 10) << alignment.Map();
    std::vector<media::Span> gaps = media::DigitalSilences(played, 2, source.rate / 20, sound);
    ASSERT_EQ(gaps.size(), 1u) << alignment.Map();
    const auto segmentFrames = static_cast<long>(deleted.seconds * source.rate);
    EXPECT_GE(static_cast<long>(gaps[0].end - gaps[0].begin), segmentFrames * 3 / 4) << alignment.Map();
    // Across the gap the source goes on by the deleted segment's length, within a frame or two.
    long reached = alignment.ReachedBefore(gaps[0].begin);
    long resumed = alignment.ResumedAfter(gaps[0].end);
    ASSERT_GE(reached, 0) << alignment.Map();
    ASSERT_GE(resumed, 0) << alignment.Map();
    const auto loop = static_cast<long>(source.frames());
    long skipped = ((resumed - reached) % loop + loop) % loop;
    EXPECT_NEAR(skipped, segmentFrames, 2048) << alignment.Map();
    // And plays on: the recording holds sound well past the gap.
    EXPECT_GE(played.size() / 2 - gaps[0].end, static_cast<size_t>(6 * source.rate));
}

// The writer is killed: its playlist stays as it was, without an end. The module tells that it
// stopped updating, plays what it holds to the last listed segment's end, and ends the station.
TEST_F(HlsLiveTest, APlaylistThatStopsUpdatingIsToldAndTheStationEndsAfterItsLastSegment)
{
    media::TempDir media;
    Source source;
    ASSERT_TRUE(PlayLiveStation(media, &source));
    ASSERT_TRUE(host.RunUntil([&] { return host.Count(MSG_POSITION) >= 2; }, 20000));
    origin.KillWriter();
    const std::vector<radiotest::PlaylistEntry> entries = radiotest::PlaylistEntries(origin.Text("live.m3u8"));
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    size_t atEnd = PlayedBytes();
    ASSERT_TRUE(host.RunUntil([&] { return PlayedBytes() >= atEnd + kTrailBytes; }, 10000));
    ExitVexaCast();

    std::vector<HlsNotice> stopped = NoticesOf(HLS_NOTICE_STOPPED_UPDATING);
    EXPECT_EQ(stopped.size(), 1u);
    for (const HlsNotice& notice : stopped) {
        EXPECT_STREQ(notice.host, "127.0.0.1");
    }
    // Told before the end, which is told once; nothing stopped the station.
    bool toldFirst = false;
    for (const auto& note : host.Notifications()) {
        toldFirst = toldFirst || (note.code == MSG_HLS_NOTICE && note.notice.kind == HLS_NOTICE_STOPPED_UPDATING);
        if (note.code == MSG_STATE && note.data == STATE_ENDED) {
            EXPECT_TRUE(toldFirst) << "the end was told before the notice";
        }
    }
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));

    std::vector<int16_t> played = Played();
    size_t sound = media::FirstNonZero(played) / 2;
    media::SourceAlignment alignment(played, source.reference, 2, source.rate, source.rate / 10, source.tolerance,
                                     sound);
    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
    // The last listed segment was heard to its end: the end of its own decode is the last sound.
    std::vector<int16_t> last = media::FfmpegSamples(origin.File(entries.back().uri));
    ASSERT_GT(last.size(), source.rate / 2 * 2);
    std::vector<int16_t> lastEnd(last.end() - static_cast<long>(source.rate / 5 * 2), last.end());
    long at = mpegtest::FindWithin(played, lastEnd, source.tolerance, sound * 2);
    ASSERT_GE(at, 0) << alignment.Map();
    std::vector<int16_t> after(played.begin() + at + static_cast<long>(lastEnd.size()), played.end());
    EXPECT_EQ(media::FirstNonZero(after), after.size()) << "sound after the last segment's end";
}

// The live playlist gone (404) once the station plays: after 10 s of failed reloads the failure
// is told with the last status, and the station ends without a stop.
TEST_F(HlsLiveTest, APlaylistThatCannotBeLoadedAgainEndsTheStation)
{
    media::TempDir media;
    Source source;
    ASSERT_TRUE(PlayLiveStation(media, &source));
    origin.KillWriter();
    ASSERT_TRUE(origin.RemoveFile("live.m3u8"));
    ASSERT_TRUE(WaitForNotice(HLS_NOTICE_RELOAD_FAILED, 60000));
    std::vector<HlsNotice> failed = NoticesOf(HLS_NOTICE_RELOAD_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].status, 404);
    EXPECT_STREQ(failed[0].host, "127.0.0.1");
    ASSERT_TRUE(WaitForState(STATE_ENDED, 30000));
    EXPECT_TRUE(NoticesOf(HLS_NOTICE_STOPPED_UPDATING).empty());
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));
}

// A live window that jumps ahead of the receiver (four segments it never listed): they are told
// as missed, never fetched, and the station plays on from the new window.
TEST_F(HlsLiveTest, SegmentsThatLeftThePlaylistUnfetchedAreToldAndPassedOver)
{
    media::TempDir media;
    const Source source = AacSource(media, "station", 44100, 2, 12.0);
    ASSERT_FALSE(source.reference.empty());
    radiotest::SegmentedAudio cut;
    ASSERT_TRUE(cut.Load(source.file, 2.0));
    ASSERT_GE(cut.count(), 6u);
    std::vector<SegmentFile> segments;
    for (uint64_t k = 0; k < 6; ++k) {
        segments.push_back(SegmentFile{"p" + std::to_string(k) + ".aac", cut.Packed(k, "", ""), cut.Seconds(k), "", false});
        ASSERT_TRUE(origin.AddFile(segments.back().name, std::string(segments.back().bytes.begin(), segments.back().bytes.end())));
    }
    ASSERT_TRUE(origin.AddFile("jump.m3u8", radiotest::MediaPlaylistText(segments, 0, false)));
    Play(origin.Url("jump.m3u8"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING, 30000));
    // The same pieces listed as 10 to 15: 6 to 9 left the playlist before the receiver saw them.
    ASSERT_TRUE(origin.AddFile("jump.m3u8", radiotest::MediaPlaylistText(segments, 10, false)));
    ASSERT_TRUE(WaitForNotice(HLS_NOTICE_SEGMENTS_MISSED, 30000));
    std::vector<HlsNotice> missed = NoticesOf(HLS_NOTICE_SEGMENTS_MISSED);
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].sequence, 6);
    EXPECT_EQ(missed[0].count, 4);
    EXPECT_TRUE(NoticesOf(HLS_NOTICE_SEGMENT_FAILED).empty());
    EXPECT_FALSE(host.Has(MSG_STATE, STATE_ENDED));
}

// ---- Playlists with an end, played faster than real time ---------------------------------------

// An HLS playlist wherever a playlist can be given: as a .pls entry, as an .m3u's entry, and as a
// playlist on disk (whose entries must then be network addresses). Each plays to its end with its
// length.
TEST_F(HlsTest, APlaylistOfAnyFormNamesAnHlsPlaylist)
{
    media::TempDir media;
    const Source source = AacSource(media, "show", 44100, 2, 6.0);
    ASSERT_FALSE(source.reference.empty());
    HlsWriter writer;
    writer.sources = {source.file};
    writer.name = "show";
    writer.live = false;
    ASSERT_TRUE(origin.Write(writer));
    ASSERT_TRUE(origin.WaitForSegments("show.m3u8", 3));
    const std::string show = origin.Url("show.m3u8");
    ASSERT_TRUE(origin.AddFile("show.pls", "[playlist]\nNumberOfEntries=1\nFile1=" + show + "\n"));
    ASSERT_TRUE(origin.AddFile("list.m3u", "#EXTM3U\n#EXTINF:-1,Show\n" + show + "\n"));
    // On disk: the playlist with every segment named by its full URL.
    std::string text = origin.Text("show.m3u8");
    std::string absolute;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        absolute += (line.empty() || line[0] == '#' ? line : origin.Url(line)) + "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    const std::string disk = media.File("show.m3u8");
    ASSERT_TRUE(media::WriteFile(disk, std::vector<uint8_t>(absolute.begin(), absolute.end())));
    for (const std::string& url : {origin.Url("show.pls"), origin.Url("list.m3u"), disk}) {
        SCOPED_TRACE(url);
        Play(url);
        ASSERT_TRUE(WaitForState(STATE_ENDED, 30000));
        EXPECT_EQ(host.Count(MSG_STATE, STATE_PLAYING), 1);
        EXPECT_FALSE(host.Has(MSG_BAD_URL, BAD_URL_HLS));
        ASSERT_GE(host.Count(MSG_POSITION), 1);
        for (const auto& note : host.Notifications()) {
            if (note.code == MSG_POSITION) {
                EXPECT_EQ(note.format.totalSeconds, 6);
            }
        }
        EXPECT_TRUE(host.Notices().empty());
        host.Clear();
    }
}

// ffmpeg's segments of two recordings, at 44.1 and at 48 kHz, in one playlist with a
// discontinuity between them: the output follows the new rate without a stop or an end between,
// each part heard whole, in order. ALSA's file device names its file by the rate, so each part's
// sound is kept apart.
TEST_F(HlsTest, ADiscontinuityToAnotherRatePlaysOnAtTheNewRate)
{
    media::TempDir media;
    const Source parts[] = {AacSource(media, "first", 44100, 2, 6.0), AacSource(media, "second", 48000, 2, 6.0)};
    std::vector<SegmentFile> segments;
    for (const Source& part : parts) {
        ASSERT_FALSE(part.reference.empty());
        HlsWriter writer;
        writer.sources = {part.file};
        writer.live = false;
        writer.name = &part == &parts[0] ? "first" : "second";
        ASSERT_TRUE(origin.Write(writer));
        bool first = true;
        for (const auto& entry : radiotest::PlaylistEntries(origin.Text(writer.name + ".m3u8"))) {
            segments.push_back({entry.uri, {}, entry.seconds, "", first && &part == &parts[1]});
            first = false;
        }
    }
    ASSERT_EQ(std::count_if(segments.begin(), segments.end(), [](const auto& s) { return s.discontinuity; }), 1);
    ASSERT_TRUE(origin.AddFile("joined.m3u8", radiotest::MediaPlaylistText(segments, 0, true)));
    ExitVexaCast();
    ASSERT_TRUE(media::UseAlsaFileDevice(dir, dir.File("heard-%r.wav"), "wav"));
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    Play(origin.Url("joined.m3u8"));
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    ExitVexaCast();

    EXPECT_FALSE(host.Has(MSG_STATE, STATE_STOPPED));
    EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
    std::vector<int32_t> rates;
    for (const auto& note : host.Notifications()) {
        if (note.code == MSG_POSITION && (rates.empty() || rates.back() != note.format.sampleRate)) {
            rates.push_back(note.format.sampleRate);
        }
    }
    EXPECT_EQ(rates, (std::vector<int32_t>{44100, 48000}));
    for (const Source& part : parts) {
        SCOPED_TRACE(part.file);
        std::vector<int16_t> played = ReadRecording(dir.File("heard-" + std::to_string(part.rate) + ".wav"));
        size_t sound = media::FirstNonZero(played) / 2;
        const size_t block = part.rate / 10;
        media::SourceAlignment alignment(played, part.reference, 2, part.rate, block, part.tolerance, sound);
        EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
        // All of it: every block but the first (decoded without its predecessor) and a last partial one.
        EXPECT_GE(alignment.Located() + 2, part.frames() / block) << alignment.Map();
        EXPECT_GE(played.size() / 2 - sound + block, part.frames());
    }
}

// A playlist with an end plays as a file: its length is the sum of its segments' durations,
// Seek(50) lands at the half within a frame or two, and the position told agrees with it.
TEST_F(HlsTest, AnEndedPlaylistHasItsLengthAndSeeksToItsHalf)
{
    media::TempDir media;
    const Source source = AacSource(media, "recording", 44100, 2, 20.0);
    ASSERT_FALSE(source.reference.empty());
    HlsWriter writer;
    writer.sources = {source.file};
    writer.live = false;
    writer.name = "recording";
    ASSERT_TRUE(origin.Write(writer));
    double length = 0;
    for (const auto& entry : radiotest::PlaylistEntries(origin.Text("recording.m3u8"))) {
        length += entry.seconds;
    }
    // Far from a whole second, so that the whole seconds do not depend on rounding.
    ASSERT_GT(length - std::floor(length), 0.005);
    ASSERT_LT(length - std::floor(length), 0.4);
    Play(origin.Url("recording.m3u8"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    // Half a second heard first.
    ASSERT_TRUE(host.RunUntil([&] {
        std::vector<int16_t> played = Played();
        return played.size() >= media::FirstNonZero(played) + source.rate;
    }, 20000));
    ASSERT_NE(LastPosition(), nullptr);
    EXPECT_EQ(LastPosition()->format.totalSeconds, static_cast<int32_t>(length));
    const size_t beforeSeek = host.Notifications().size();
    Seek(50);
    PlayToEnd();

    // Positions after the seek: the first past the start is the half, and none goes back.
    std::vector<int32_t> positions;
    for (size_t i = beforeSeek; i < host.Notifications().size(); ++i) {
        const Notification& note = host.Notifications()[i];
        if (note.code == MSG_POSITION) {
            EXPECT_EQ(note.format.totalSeconds, static_cast<int32_t>(length));
            if (note.format.positionSeconds >= static_cast<int32_t>(length / 4) || !positions.empty()) {
                positions.push_back(note.format.positionSeconds);
            }
        }
    }
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), static_cast<int32_t>(length / 2));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.back(), static_cast<int32_t>(length) - 1);

    // The sound after the seek takes the source up at the half.
    std::vector<int16_t> played = Played();
    size_t sound = media::FirstNonZero(played) / 2;
    const size_t block = source.rate / 10;
    media::SourceAlignment alignment(played, source.reference, 2, source.rate, block, source.tolerance, sound);
    // The sound before the seek is of the source's first seconds at most; the first stretch past a
    // quarter of it is the sound after the seek. That began where the sound before it stopped
    // (or with the sound, when none came before): the first frames a decoder gives after a seek
    // differ from the source's too much to be located themselves.
    const auto quarter = static_cast<long>(length / 4 * source.rate);
    const media::SourceAlignment::Block* before = nullptr;
    const media::SourceAlignment::Block* after = nullptr;
    for (const auto& b : alignment.blocks()) {
        if (b.source >= quarter) {
            after = &b;
            break;
        }
        before = b.source >= 0 ? &b : before;
    }
    ASSERT_NE(after, nullptr) << "nothing heard after the seek: " << alignment.Map();
    size_t splice = sound;
    if (before != nullptr) {
        // Past a silence there, where the output waited for the sound after the seek.
        auto stopped = static_cast<size_t>(static_cast<long>(before->played) + alignment.ReachedBefore(after->played) -
                                           before->source);
        std::vector<int16_t> rest(played.begin() + static_cast<long>(stopped * 2), played.end());
        splice = stopped + media::FirstNonZero(rest) / 2;
    }
    long landed = after->source - static_cast<long>(after->played - splice);
    EXPECT_NEAR(landed, static_cast<long>(length / 2 * source.rate), 2048) << alignment.Map();
    // From there on, the rest of the recording, once.
    EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
}

// A master playlist of two variants (a stereo one at 128 kbit/s, a mono one at 32): the highest
// is chosen, unless the bandwidth cap excludes it; a cap below both takes the lowest.
TEST_F(HlsTest, TheHighestVariantPlaysUnlessTheCapSettingExcludesIt)
{
    media::TempDir media;
    const Source high = AacSource(media, "high", 44100, 2, 8.0);
    const Source low = AacSource(media, "low", 44100, 1, 8.0, 32);
    ASSERT_FALSE(high.reference.empty());
    ASSERT_FALSE(low.reference.empty());
    HlsWriter writer;
    writer.sources = {high.file, low.file};
    writer.live = false;
    writer.name = "variant";
    ASSERT_TRUE(origin.Write(writer));
    std::vector<int32_t> bandwidths = Bandwidths(origin.Text("master.m3u8"));
    ASSERT_EQ(bandwidths.size(), 2u);
    ASSERT_GT(bandwidths[0], bandwidths[1]);
    const struct {
        std::string cap;
        const Source& heard;
        int32_t bandwidth;
    } cases[] = {
        {"", high, bandwidths[0]},
        {std::to_string((bandwidths[0] + bandwidths[1]) / 2), low, bandwidths[1]},
        {std::to_string(bandwidths[1]), low, bandwidths[1]},  // at the cap is within it
        {std::to_string(bandwidths[1] / 2), low, bandwidths[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cap " + c.cap);
        ExitVexaCast();
        const std::string recording = dir.File("cap-" + c.cap + ".wav");
        media::UseVirtualOutput(recording, kSpeed);
        if (c.cap.empty()) {
            ::unsetenv("VEXACAST_HLS_MAX_BANDWIDTH");
        } else {
            ::setenv("VEXACAST_HLS_MAX_BANDWIDTH", c.cap.c_str(), 1);
        }
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        Play(origin.Url("master.m3u8"));
        ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
        ExitVexaCast();
        ::unsetenv("VEXACAST_HLS_MAX_BANDWIDTH");

        std::vector<HlsNotice> variants = NoticesOf(HLS_NOTICE_VARIANT);
        EXPECT_EQ(variants.size(), 1u);
        for (const HlsNotice& variant : variants) {
            EXPECT_EQ(variant.bandwidth, c.bandwidth);
            EXPECT_STREQ(variant.codecs, "mp4a.40.2");
            EXPECT_STREQ(variant.host, "127.0.0.1");
        }
        ExpectFormat(c.heard);
        std::vector<int16_t> played = ReadRecording(recording);
        size_t sound = media::FirstNonZero(played) / static_cast<size_t>(c.heard.channels);
        const size_t block = c.heard.rate / 10;
        media::SourceAlignment alignment(played, c.heard.reference, c.heard.channels, c.heard.rate, block,
                                         c.heard.tolerance, sound);
        EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
        EXPECT_GE(alignment.Located() + 2, c.heard.frames() / block) << alignment.Map();
        host.Clear();
    }
}

// Titles that change once, halfway: from the playlist's EXTINF text, and from ID3 tags in packed
// audio (AAC and MP3) and as timed metadata in TS. Each is told once, in the form an ICY station's
// title takes, and every form plays its source whole.
TEST_F(HlsTest, TitlesFromExtinfAndFromId3AreToldOncePerChange)
{
    media::TempDir media;
    const Source aac = AacSource(media, "aac", 44100, 2, 12.0);
    const Source mp3 = Mp3Source(media, "mp3", 12.0);
    ASSERT_FALSE(aac.reference.empty());
    ASSERT_FALSE(mp3.reference.empty());
    enum class Carrier { Extinf, PackedAac, PackedMp3, TimedId3InTs };
    const struct {
        const char* name;
        Carrier carrier;
        const Source& source;
        std::string artist;
        std::vector<std::string> told;
    } cases[] = {
        {"EXTINF", Carrier::Extinf, aac, "Extinf Artist",
         {Quoted("Extinf Artist - First Song"), Quoted("Extinf Artist - Second Song")}},
        {"ID3 in packed AAC", Carrier::PackedAac, aac, "Packed Artist",
         {Quoted("Packed Artist - First Song"), Quoted("Packed Artist - Second Song")}},
        {"ID3 in packed MP3, a title alone", Carrier::PackedMp3, mp3, "", {Quoted("First Song"), Quoted("Second Song")}},
        {"timed ID3 in TS", Carrier::TimedId3InTs, aac, "Timed Artist",
         {Quoted("Timed Artist - First Song"), Quoted("Timed Artist - Second Song")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "titles" + std::to_string(&c - cases);
        std::vector<SegmentFile> segments;
        auto titleOf = [&](size_t k, size_t count) { return k < count / 2 ? "First Song" : "Second Song"; };
        if (c.carrier == Carrier::Extinf) {
            HlsWriter writer;
            writer.sources = {c.source.file};
            writer.live = false;
            writer.name = name;
            ASSERT_TRUE(origin.Write(writer));
            auto entries = radiotest::PlaylistEntries(origin.Text(name + ".m3u8"));
            for (size_t k = 0; k < entries.size(); ++k) {
                segments.push_back({entries[k].uri, {}, entries[k].seconds,
                                    c.artist + " - " + titleOf(k, entries.size()), false});
            }
            ASSERT_TRUE(origin.AddFile(name + ".m3u8", radiotest::MediaPlaylistText(segments, 0, true)));
        } else {
            radiotest::SegmentedAudio cut;
            ASSERT_TRUE(cut.Load(c.source.file, 2.0));
            radiotest::TsSegmentWriter ts;
            for (size_t k = 0; k < cut.count(); ++k) {
                const std::string title = titleOf(k, cut.count());
                if (c.carrier == Carrier::TimedId3InTs) {
                    segments.push_back({name + "-" + std::to_string(k) + ".ts", ts.Segment(cut, k, c.artist, title),
                                        cut.Seconds(k), "", false});
                } else {
                    segments.push_back({name + "-" + std::to_string(k) + (c.carrier == Carrier::PackedMp3 ? ".mp3" : ".aac"),
                                        cut.Packed(k, c.artist, title), cut.Seconds(k), "", false});
                }
            }
            ASSERT_TRUE(radiotest::WriteEndedPlaylist(origin.File(""), name + ".m3u8", segments));
        }
        ExitVexaCast();
        const std::string recording = dir.File(name + ".wav");
        media::UseVirtualOutput(recording, kSpeed);
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
        Play(origin.Url(name + ".m3u8"));
        ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
        ExitVexaCast();

        EXPECT_EQ(host.Texts(MSG_STREAM_TITLE), c.told);
        EXPECT_EQ(host.Count(MSG_STATE, STATE_ENDED), 1);
        ExpectFormat(c.source);
        std::vector<int16_t> played = ReadRecording(recording);
        size_t sound = media::FirstNonZero(played) / 2;
        const size_t block = c.source.rate / 10;
        media::SourceAlignment alignment(played, c.source.reference, 2, c.source.rate, block, c.source.tolerance,
                                         sound);
        EXPECT_EQ(alignment.Replays(), "") << alignment.Map();
        EXPECT_GE(alignment.Located() + 2, c.source.frames() / block) << alignment.Map();
        EXPECT_GE(played.size() / 2 - sound + block, c.source.frames());
        host.Clear();
    }
}

}  // namespace
