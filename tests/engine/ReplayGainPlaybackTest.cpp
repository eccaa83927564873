// ReplayGain through the public header: each format's tags, written by the format's own tools,
// scale what is heard by their factor against the same file played with the setting off.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "support/Media.h"
#include "support/TestHost.h"

namespace {

constexpr double kSpeed = 4.0;
constexpr uint32_t kRate = 44100;
constexpr double kSeconds = 1.5;
// The first pump of a buffer that is already playing fills nearly all of it with a lead of only
// 20 ms of sound, and on a loaded machine the device can pass the head of that fill before it
// lands (the slowest decoder, Opus, loses 10 to 50 ms at 8 times real time). The comparison
// starts this far into the sound, so that it judges the gain alone.
constexpr uint32_t kSkipFrames = kRate / 2;

double Db(double db)
{
    return std::pow(10.0, db / 20);
}

// The Ogg page checksum: CRC-32 of polynomial 0x04C11DB7, unreflected, over the page with its
// checksum field zero.
uint32_t OggCrc(const std::vector<uint8_t>& page)
{
    uint32_t crc = 0;
    for (uint8_t byte : page) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// An Opus file whose header carries an output gain of q8 (1/256 dB): opusenc writes none, so
// its first page (the 19-byte OpusHead alone) is rewritten.
bool SetOpusOutputGain(const std::string& path, int16_t q8)
{
    std::vector<uint8_t> bytes = media::ReadFile(path);
    constexpr size_t kHead = 28;  // 27-byte page header and one lacing value
    if (bytes.size() < kHead + 19 || bytes[26] != 1 || bytes[27] != 19 ||
        std::string(bytes.begin() + kHead, bytes.begin() + kHead + 8) != "OpusHead") {
        return false;
    }
    bytes[kHead + 16] = static_cast<uint8_t>(q8);
    bytes[kHead + 17] = static_cast<uint8_t>(static_cast<uint16_t>(q8) >> 8);
    std::vector<uint8_t> page(bytes.begin(), bytes.begin() + kHead + 19);
    std::fill(page.begin() + 22, page.begin() + 26, 0);
    uint32_t crc = OggCrc(page);
    for (int i = 0; i < 4; ++i) {
        bytes[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return media::WriteFile(path, bytes);
}

// The largest difference between the recording and the expected sound, at the shift of whole
// frames (within a few thousand, the output's lead of silence) where it is least; each sample of
// the expected from kSkipFrames after its first sound to its last is compared.
int LeastMaxDifference(const std::vector<int16_t>& played, const std::vector<int16_t>& expected)
{
    constexpr long kMaxShift = 4096;
    auto sounding = [](int16_t x) { return x != 0; };
    auto first = std::find_if(expected.begin(), expected.end(), sounding);
    auto last = std::find_if(expected.rbegin(), expected.rend(), sounding);
    if (first == expected.end()) {
        return INT32_MAX;
    }
    const long begin = (first - expected.begin()) / 2 * 2 + 2 * long{kSkipFrames};
    const long end = expected.rend() - last;
    if (begin >= end) {
        return INT32_MAX;
    }
    int best = INT32_MAX;
    for (long shift = -2 * kMaxShift; shift <= 2 * kMaxShift; shift += 2) {
        if (begin + shift < 0 || end + shift > static_cast<long>(played.size())) {
            continue;
        }
        int worst = 0;
        for (long i = begin; i < end && worst < best; ++i) {
            worst = std::max(worst, std::abs(played[static_cast<size_t>(i + shift)] - expected[static_cast<size_t>(i)]));
        }
        best = std::min(best, worst);
    }
    return best;
}

std::vector<int16_t> Scaled(const std::vector<int16_t>& samples, double factor)
{
    std::vector<int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [factor](int16_t x) {
        return static_cast<int16_t>(std::clamp<long>(std::lround(x * factor), -32768, 32767));
    });
    return out;
}

struct Case {
    const char* name;
    const char* file;
    // The encoder's command ({in}: the signal as WAV, {out}: the file); a second step may follow.
    const char* command;
    const char* mode;  // VEXACAST_REPLAYGAIN; null: unset
    double factor;     // expected against the file played with the setting unset
    int tolerance;     // LSB: rounding, and libmad's dither, which differs from one play to the next
    int16_t opusOutputGain = 0;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Case kCases[] = {
    {"Mp3Id3Track", "t.mp3",
     "lame --quiet --tv 'TXXX=REPLAYGAIN_TRACK_GAIN=-6.00 dB' --tv 'TXXX=REPLAYGAIN_ALBUM_GAIN=-2.00 dB' {in} {out}",
     "track", Db(-6), 3},
    {"VorbisAlbum", "t.ogg",
     "oggenc -Q -c 'REPLAYGAIN_TRACK_GAIN=-6.00 dB' -c 'REPLAYGAIN_ALBUM_GAIN=-3.50 dB' -o {out} {in}", "album",
     Db(-3.5), 1},
    {"FlacAlbumFallsBackToTrack", "t.flac",
     "flac -s -f -o {out} {in} && metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=-4.00 dB' {out}", "album", Db(-4), 1},
    {"FlacPeakLimitsTheBoost", "t.flac",
     "flac -s -f -T 'REPLAYGAIN_TRACK_GAIN=+10.00 dB' -T 'REPLAYGAIN_TRACK_PEAK=0.700000' -o {out} {in}", "track",
     1 / 0.7, 1},
    // Without a peak a boost clips, never wraps.
    {"VorbisBoostWithoutPeakClips", "t.ogg", "oggenc -Q -c 'REPLAYGAIN_TRACK_GAIN=+12 dB' -o {out} {in}", "track",
     Db(12), 1},
    // R128 counts from -23 LUFS, 5 dB below ReplayGain's reference.
    {"OpusR128Track", "t.opus", "opusenc --quiet --comment R128_TRACK_GAIN=-2816 --comment R128_ALBUM_GAIN=0 {in} {out}",
     "track", Db(-6), 1},
    // libopusfile applies the header's output gain with the setting off as on; the R128 gain counts on top of it.
    {"OpusHeaderGainAppliedOnce", "t.opus", "opusenc --quiet --comment R128_TRACK_GAIN=-1280 {in} {out}", "track", 1.0,
     1, -1541},
    {"Mp4FreeformTrack", "t.m4a",
     "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -b:a 128k {out}.plain.m4a && AtomicParsley {out}.plain.m4a "
     "--rDNSatom '-6.00 dB' name=replaygain_track_gain domain=com.apple.iTunes "
     "--rDNSatom '0.9' name=replaygain_track_peak domain=com.apple.iTunes -o {out} > /dev/null && rm {out}.plain.m4a",
     "track", Db(-6), 1},
    // A value the setting does not know is off: the same samples.
    {"UnknownSettingIsOff", "t.flac", "flac -s -f -T 'REPLAYGAIN_TRACK_GAIN=-6.00 dB' -o {out} {in}", "loud", 1.0, 0},
};

class ReplayGainPlayback : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { unsetenv("VEXACAST_REPLAYGAIN"); }

    // What the module plays of path with the setting at mode, recorded into a file of its own.
    std::vector<int16_t> PlayedWith(const char* mode, const std::string& path, const std::string& recording)
    {
        if (mode != nullptr) {
            setenv("VEXACAST_REPLAYGAIN", mode, 1);
        } else {
            unsetenv("VEXACAST_REPLAYGAIN");
        }
        media::UseVirtualOutput(recording, kSpeed);
        host.Clear();
        if (InitVexaCast(host.window(), 0, 0, "", "") != 1 || SetCastURL(path.c_str()) <= 0) {
            ADD_FAILURE() << "cannot play " << path;
            return {};
        }
        StartCast();
        bool ended = host.RunUntil([&] { return host.Has(MSG_STATE, STATE_ENDED); }, 60000);
        size_t atEnd = media::ReadFile(recording).size();
        // 100 ms of what follows, so that the last sound is surely in the file.
        host.RunUntil([&] { return media::ReadFile(recording).size() >= atEnd + 17640; }, 10000);
        ExitVexaCast();
        EXPECT_TRUE(ended) << path;
        media::Wav wav;
        return media::ReadWav(recording, &wav) ? media::Samples16(wav) : std::vector<int16_t>{};
    }

    media::TempDir dir;
    TestHost host;
};

TEST_P(ReplayGainPlayback, HeardScaledByTheTagsFactor)
{
    const Case& c = GetParam();
    const std::string wav = dir.File("signal.wav");
    const std::string path = dir.File(c.file);
    ASSERT_TRUE(media::WriteWav16(wav, kRate, 2, media::Signal(kRate, 2, kSeconds)));
    ASSERT_TRUE(media::Encode(c.command, wav, path)) << c.command;
    std::vector<int16_t> plain;
    if (c.opusOutputGain != 0) {
        // The same file without the header gain, heard unscaled.
        plain = PlayedWith(nullptr, path, dir.File("plain.wav"));
        ASSERT_TRUE(SetOpusOutputGain(path, c.opusOutputGain));
    }
    std::vector<int16_t> off = PlayedWith(nullptr, path, dir.File("off.wav"));
    std::vector<int16_t> on = PlayedWith(c.mode, path, dir.File("on.wav"));
    ASSERT_GT(off.size(), static_cast<size_t>(kRate));
    if (c.opusOutputGain != 0) {
        EXPECT_LE(LeastMaxDifference(off, Scaled(plain, Db(c.opusOutputGain / 256.0))), 1)
            << "the header's output gain, heard with the setting off";
    }
    EXPECT_LE(LeastMaxDifference(on, Scaled(off, c.factor)), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReplayGainPlayback, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
