// What a local file's head is taken for, by real encoders' files behind the tags and junk that
// files carry: what the decoders play is found behind ID3v2 tags, what they do not play is none
// of their kinds, and a refused WAV or MP4 is still told as one, so that its refusal is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/MediaHead.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

// An ID3v2.4 tag of a body of zeros (padding), as taggers leave room for later edits.
std::vector<uint8_t> Id3Tag(uint32_t body)
{
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0, static_cast<uint8_t>(body >> 21 & 0x7F),
                                static_cast<uint8_t>(body >> 14 & 0x7F), static_cast<uint8_t>(body >> 7 & 0x7F),
                                static_cast<uint8_t>(body & 0x7F)};
    tag.resize(10 + body);
    return tag;
}

MediaKind KindOf(const std::vector<uint8_t>& bytes)
{
    return KindOfFileHead(MemoryReadAt(bytes.data(), bytes.size()), bytes.size());
}

}  // namespace

TEST(MediaHead, EachKindIsFoundBehindItsTags)
{
    media::TempDir dir;
    std::string wav = dir.File("source.wav");
    ASSERT_TRUE(media::WriteWav16(wav, 44100, 2, media::Signal(44100, 2, 0.5)));
    const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y -i {in} ";
    const struct {
        const char* name;
        std::string encode;
        std::vector<uint8_t> before;  // put in front of what the encoder wrote
        MediaKind kind;
    } cases[] = {
        {"adts", ffmpeg + "-c:a aac -f adts {out}", {}, MediaKind::Aac},
        {"tagged adts", ffmpeg + "-c:a aac -f adts {out}", Id3Tag(300), MediaKind::Aac},
        // A tag with a large picture puts the audio beyond the first bytes read.
        {"mp3 behind two tags", "lame --quiet -b 128 --add-id3v2 --tt T {in} {out}", Id3Tag(40000), MediaKind::Mpeg},
        {"tagged flac", "flac -s -f -o {out} {in}", Id3Tag(100), MediaKind::Flac},
        {"ogg flac", "flac -s -f --ogg -o {out} {in}", {}, MediaKind::Flac},
        {"opus", "opusenc --quiet {in} {out}", {}, MediaKind::Opus},
        {"vorbis", "oggenc -Q -o {out} {in}", {}, MediaKind::Vorbis},
        {"wav of 24 bits", "sox -D {in} -b 24 {out}.wav && mv {out}.wav {out}", {}, MediaKind::Wave},
        {"mp4 with alac", ffmpeg + "-c:a alac -f mp4 {out}", {}, MediaKind::Mp4},
        {"speex", ffmpeg + "-ar 16000 -ac 1 -c:a libspeex -f ogg {out}", {}, MediaKind::None},
        {"mp3 behind junk", "lame --quiet -b 128 {in} {out}", std::vector<uint8_t>(20000, 0x55), MediaKind::None},
    };
    for (const auto& c : cases) {
        std::string path = dir.File("out");
        ASSERT_TRUE(media::Run("rm -f '" + path + "'"));
        ASSERT_TRUE(media::Encode(c.encode, wav, path)) << c.name;
        std::vector<uint8_t> bytes = c.before;
        std::vector<uint8_t> encoded = media::ReadFile(path);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        EXPECT_EQ(KindOf(bytes), c.kind) << c.name;
    }
}

TEST(MediaHead, WhatHoldsNoAudioIsNoKind)
{
    const std::string text = "not audio at all";
    std::vector<uint8_t> tagOnly = Id3Tag(64);
    std::vector<uint8_t> cutTag = Id3Tag(64);
    cutTag.resize(30);  // the tag says more than the file holds
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(text.begin(), text.end()), tagOnly, cutTag,
                              std::vector<uint8_t>{'f', 'L', 'a'}, std::vector<uint8_t>{'O', 'g', 'g', 'S'}}) {
        EXPECT_EQ(KindOf(bytes), MediaKind::None) << bytes.size();
    }
}
