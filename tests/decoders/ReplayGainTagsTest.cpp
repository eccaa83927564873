// The ReplayGain each decoder reads from files its format's tools tagged, and that a decoder
// opened again on an untagged file tells none (the engine keeps one decoder per kind).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/DecoderTable.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// One row per format. The command that makes the untagged file also makes the sound an AAC row
// ends up with. A 0 in albumGain or trackPeak means two things to the test: the flag must be off
// and the value itself must read 0, so a real gain of 0 dB can't be expressed here.
struct Case {
    const char* name;
    MediaKind kind;
    const char* file;
    const char* tagged;  // {in}: the signal as WAV
    const char* plain;
    double trackGain;
    double albumGain;  // 0: none
    double trackPeak;  // 0: none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure prints the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Tag names come in both cases, since the decoders must match them either way. The Opus numbers
// are in 1/256 dB against a reference 5 dB lower than ReplayGain's: -1792 / 256 = -7, plus 5 gives
// -2; 512 / 256 = 2, plus 5 gives 7.
const Case kCases[] = {
    {"Mp3", MediaKind::Mpeg, "t.mp3",
     "lame --quiet --tv 'TXXX=REPLAYGAIN_TRACK_GAIN=-6.50 dB' --tv 'TXXX=REPLAYGAIN_TRACK_PEAK=0.75' "
     "--tv 'TXXX=REPLAYGAIN_ALBUM_GAIN=-2.00 dB' {in} {out}",
     "lame --quiet {in} {out}", -6.5, -2, 0.75},
    // ffmpeg writes no ID3 tag before ADTS: lame's, of an MP3 it tagged, is put in front.
    {"AdtsAac", MediaKind::Aac, "t.aac", "lame --quiet --tv 'TXXX=REPLAYGAIN_TRACK_GAIN=+1.25 dB' {in} {out}",
     "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac -f adts {out}", 1.25, 0, 0},
    {"Vorbis", MediaKind::Vorbis, "t.ogg",
     "oggenc -Q -c 'REPLAYGAIN_TRACK_GAIN=-3.10 dB' -c 'replaygain_album_gain=-4.20 dB' -o {out} {in}",
     "oggenc -Q -o {out} {in}", -3.1, -4.2, 0},
    {"Flac", MediaKind::Flac, "t.flac",
     "flac -s -f -o {out} {in} && metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=+2.00 dB' "
     "--set-tag=REPLAYGAIN_TRACK_PEAK=0.5 {out}",
     "flac -s -f -o {out} {in}", 2, 0, 0.5},
    {"Opus", MediaKind::Opus, "t.opus",
     "opusenc --quiet --comment R128_TRACK_GAIN=-1792 --comment R128_ALBUM_GAIN=512 {in} {out}",
     "opusenc --quiet {in} {out}", -2, 7, 0},
    {"Mp4", MediaKind::Mp4, "t.m4a",
     "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac {out}.plain.m4a && AtomicParsley {out}.plain.m4a "
     "--rDNSatom '-8.00 dB' name=replaygain_track_gain domain=com.apple.iTunes "
     "--rDNSatom '-9.00 dB' name=REPLAYGAIN_ALBUM_GAIN domain=com.apple.iTunes -o {out} > /dev/null && "
     "rm {out}.plain.m4a",
     "ffmpeg -nostdin -loglevel error -y -i {in} -c:a aac {out}", -8, -9, 0},
};

class ReplayGainTags : public ::testing::TestWithParam<Case> {};

TEST_P(ReplayGainTags, ReadFromTheFileAndNotKeptForTheNext)
{
    const Case& c = GetParam();
    media::TempDir dir;
    const std::string wav = dir.File("signal.wav");
    const std::string tagged = dir.File(std::string("tagged-") + c.file);
    const std::string plain = dir.File(std::string("plain-") + c.file);
    ASSERT_TRUE(media::WriteWav16(wav, 44100, 2, media::Signal(44100, 2, 0.5)));
    ASSERT_TRUE(media::Encode(c.plain, wav, plain)) << c.plain;
    // For this row the tagged command yields an MP3, from which just the leading ID3 tag is taken.
    if (c.kind == MediaKind::Aac) {
        const std::string mp3 = dir.File("tagged.mp3");
        ASSERT_TRUE(media::Encode(c.tagged, wav, mp3)) << c.tagged;
        std::vector<uint8_t> bytes = media::ReadFile(mp3);
        ASSERT_TRUE(bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3');
        // The ID3v2 size is four bytes of 7 bits each and leaves out the 10-byte header: bytes 0,
        // 0, 2, 1 give 2 * 128 + 1 = 257, so the tag takes 267 bytes.
        const size_t tagSize = 10 + (size_t{bytes[6]} << 21 | size_t{bytes[7]} << 14 | size_t{bytes[8]} << 7 | bytes[9]);
        // Drops the MP3 frames, so that ADTS frames follow the tag directly.
        bytes.resize(tagSize);
        std::vector<uint8_t> adts = media::ReadFile(plain);
        bytes.insert(bytes.end(), adts.begin(), adts.end());
        ASSERT_TRUE(media::WriteFile(tagged, bytes));
    } else {
        ASSERT_TRUE(media::Encode(c.tagged, wav, tagged)) << c.tagged;
    }
    std::unique_ptr<Decoder> decoder = CreateDecoder(c.kind);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->Open(tagged.c_str(), nullptr, true, {}), 1);
    const ReplayGain& gain = decoder->Gain();
    ASSERT_TRUE(gain.hasTrackGain);
    EXPECT_DOUBLE_EQ(gain.trackGain, c.trackGain);
    EXPECT_EQ(gain.hasAlbumGain, c.albumGain != 0);
    EXPECT_DOUBLE_EQ(gain.albumGain, c.albumGain);
    EXPECT_EQ(gain.hasTrackPeak, c.trackPeak != 0);
    EXPECT_DOUBLE_EQ(gain.trackPeak, c.trackPeak);
    decoder->Close();
    // The same object is opened again on purpose: a fresh decoder could not show gain left over
    // from the tagged file.
    ASSERT_EQ(decoder->Open(plain.c_str(), nullptr, true, {}), 1);
    EXPECT_FALSE(decoder->Gain().Known());
    EXPECT_FALSE(decoder->Gain().hasTrackPeak);
    decoder->Close();
}

// The row's name becomes the end of the test's name, as in
// Formats/ReplayGainTags.ReadFromTheFileAndNotKeptForTheNext/Mp3, so it may hold only letters,
// digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Formats, ReplayGainTags, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
