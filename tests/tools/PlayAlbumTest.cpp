// vexacast-play on an album: a sweep cut into three files, encoded by real encoders, played in one
// run and recorded from the virtual output. With the encoders' delay and padding taken off and
// each file joined to the one before in the same output, the recording, less the digital silence
// the output lays where a loaded machine was late, is the uncut sweep: no gap, no overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Alignment.h"
#include "support/Media.h"
#include "tools/PlayRun.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kPartFrames = 3 * kRate;
constexpr int kParts = 3;

struct AlbumKind {
    const char* extension;
    const char* encoder;  // {in} a WAV part, {out} the file
    double maxRms;        // LSB, over each part at the one offset of the whole recording
};

// The recording without the output's own silence (runs of zeros no decode holds), interleaved.
std::vector<int16_t> SoundOf(const std::vector<int16_t>& recorded)
{
    std::vector<int16_t> sound;
    size_t at = 0;
    for (const media::Span& gap : media::DigitalSilences(recorded, 2, 16)) {
        sound.insert(sound.end(), recorded.begin() + static_cast<long>(at * 2), recorded.begin() + static_cast<long>(gap.begin * 2));
        at = gap.end;
    }
    sound.insert(sound.end(), recorded.begin() + static_cast<long>(at * 2), recorded.end());
    return sound;
}

// The RMS difference, in LSB, of the sweep's frames from..to and the recording's frames `offset`
// later; 1e9 when the recording does not hold them.
double WindowRms(const std::vector<int16_t>& sound, const std::vector<int16_t>& sweep, long offset, size_t from,
                 size_t to)
{
    double sum = 0;
    for (size_t f = from; f < to; ++f) {
        long at = static_cast<long>(f) + offset;
        if (at < 0 || static_cast<size_t>(at) * 2 + 1 >= sound.size()) {
            return 1e9;
        }
        for (size_t c = 0; c < 2; ++c) {
            double d = sound[static_cast<size_t>(at) * 2 + c] - sweep[f * 2 + c];
            sum += d * d;
        }
    }
    return std::sqrt(sum / static_cast<double>((to - from) * 2));
}

// Where the sweep's frame lies in the recording (the recording's frame minus the sweep's), found
// by its next 1024 frames within maxShift either way.
long OffsetAt(const std::vector<int16_t>& sound, const std::vector<int16_t>& sweep, size_t frame, long maxShift)
{
    long best = 0;
    double least = 1e18;
    for (long offset = -maxShift; offset <= maxShift; ++offset) {
        double rms = WindowRms(sound, sweep, offset, frame, frame + 1024);
        if (rms < least) {
            least = rms;
            best = offset;
        }
    }
    return best;
}

// The sweep's parts written as files of the kind, in dir; their paths in order.
std::vector<std::string> WriteParts(const media::TempDir& dir, const std::vector<int16_t>& sweep, const AlbumKind& kind)
{
    std::vector<std::string> files;
    for (int part = 0; part < kParts; ++part) {
        std::string wav = dir.File("part" + std::to_string(part) + ".wav");
        std::string file = dir.File("part" + std::to_string(part) + "." + kind.extension);
        auto from = sweep.begin() + static_cast<long>(part * kPartFrames * 2);
        if (!media::WriteWav16(wav, kRate, 2, std::vector<int16_t>(from, from + static_cast<long>(kPartFrames * 2))) ||
            !media::Encode(kind.encoder, wav, file)) {
            return {};
        }
        files.push_back(file);
    }
    return files;
}

// The recording holds the sweep whole and once, every part where the one before it ended.
void ExpectTheUncutSweep(const std::string& recording, const std::vector<int16_t>& sweep, double maxRms)
{
    media::Wav wav;
    ASSERT_TRUE(media::ReadWav(recording, &wav));
    std::vector<int16_t> sound = SoundOf(media::Samples16(wav));
    // Placed by the middle of the first file: the output may start its first sound late on a
    // loaded machine, which is no matter of the joins.
    long offset = OffsetAt(sound, sweep, kPartFrames / 2, 4096);
    long frames = static_cast<long>(sound.size() / 2) - offset;
    EXPECT_EQ(frames, static_cast<long>(kParts * kPartFrames)) << "a gap or an overlap, or sound lost";
    // A gap or an overlap at a join shifts the whole part after it. The edges of each part are
    // left out, where a lossy encoder starts and ends each file on its own.
    size_t edge = kRate / 50;
    for (int part = 0; part < kParts; ++part) {
        size_t from = part == 0 ? kPartFrames / 2 : part * kPartFrames + edge;
        size_t to = (part + 1) * kPartFrames - edge;
        EXPECT_LE(WindowRms(sound, sweep, offset, from, to), maxRms) << "part " << part;
    }
}

}  // namespace

TEST(PlayAlbum, ThreeFilesCutFromOneSweepAreHeardAsTheUncutSweep)
{
    const std::vector<AlbumKind> kinds = {
        {"wav", "cp {in} {out}", 0.0},
        {"flac", "flac --silent -f -o {out} {in}", 0.0},
        {"mp3", "lame --quiet -b 192 {in} {out}", 1200.0},
        {"m4a", "ffmpeg -loglevel error -y -i {in} -c:a aac -b:a 192k {out}", 1200.0},
    };
    const std::vector<int16_t> sweep = media::Signal(kRate, 2, kParts * 3.0);
    for (const AlbumKind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        media::TempDir dir;
        std::vector<std::string> files = WriteParts(dir, sweep, kind);
        ASSERT_EQ(files.size(), static_cast<size_t>(kParts));
        std::string arguments;
        for (const std::string& file : files) {
            arguments += " '" + file + "'";
        }
        std::string recording = dir.File("heard.wav");
        playtest::PlayRun run = playtest::Play("", "--record '" + recording + "'" + arguments, "virtual:20");
        ASSERT_EQ(run.status, 0) << run.output;
        for (const std::string& file : files) {
            EXPECT_NE(run.output.find("Playing " + file), std::string::npos) << run.output;
        }
        ExpectTheUncutSweep(recording, sweep, kind.maxRms);
    }
}

// A local M3U of local files is read by vexacast-play itself: its entries, relative to its folder,
// play in order as given on the command line; one that is missing is told and the run fails.
TEST(PlayAlbum, ALocalM3uOfLocalFilesPlaysItsEntriesInOrder)
{
    const std::vector<int16_t> sweep = media::Signal(kRate, 2, kParts * 3.0);
    media::TempDir dir;
    std::vector<std::string> files = WriteParts(dir, sweep, {"wav", "cp {in} {out}", 0.0});
    ASSERT_EQ(files.size(), static_cast<size_t>(kParts));
    std::string list = "#EXTM3U\n#EXTINF:3,One\npart0.wav\n" + files[1] + "\nfile://" + files[2] + "\nmissing.wav\n";
    std::string m3u = dir.File("album.m3u");
    ASSERT_TRUE(media::WriteFile(m3u, std::vector<uint8_t>(list.begin(), list.end())));
    std::string recording = dir.File("heard.wav");
    playtest::PlayRun run = playtest::Play("", "--record '" + recording + "' '" + m3u + "'", "virtual:20");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot open " + dir.File("missing.wav") + ": no such file"), std::string::npos) << run.output;
    ExpectTheUncutSweep(recording, sweep, 0.0);
}
