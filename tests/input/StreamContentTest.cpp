// What a stream carries, from its Content-Type and its first bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/StreamContent.h"

using namespace vexacast;

namespace {

using Bytes = std::vector<uint8_t>;

// Two MPEG-1 layer III frames (128 kbit/s, 44.1 kHz: 417 bytes each).
Bytes MpegFrames()
{
    Bytes bytes(2 * 417 + 4, 0);
    for (size_t at : {size_t{0}, size_t{417}, size_t{834}}) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        bytes[at + 2] = 0x90;
        bytes[at + 3] = 0x00;
    }
    return bytes;
}

// Two ADTS frames of 200 bytes (AAC-LC, 44.1 kHz, stereo, no CRC), behind `lead` stray bytes.
Bytes AdtsFrames(size_t lead = 0)
{
    Bytes bytes(lead, 0x11);
    for (int i = 0; i < 2; ++i) {
        const uint32_t length = 200;
        Bytes frame(length, 0);
        frame[0] = 0xFF;
        frame[1] = 0xF1;
        frame[2] = (1 << 6) | (4 << 2) | 0;  // LC, 44.1 kHz, channel config 2 (high bit 0)
        frame[3] = static_cast<uint8_t>((2 << 6) | ((length >> 11) & 0x03));
        frame[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
        frame[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);
        frame[6] = 0xFC;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// An Ogg page whose first packet begins with magic, behind `lead` bytes of another page's tail.
Bytes OggPage(const std::string& magic, size_t lead = 0)
{
    Bytes bytes(lead, 0x22);
    Bytes header = {'O', 'g', 'g', 'S', 0, 2};
    header.resize(26, 0);
    header.push_back(1);  // one segment
    header.push_back(static_cast<uint8_t>(magic.size() + 20));
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    bytes.resize(bytes.size() + 20, 0);
    return bytes;
}

TEST(StreamContentTest, TheTypeDecidesWhereItNamesAKindAndTheBytesWhereItIsMissingOrGeneric)
{
    const Bytes mpeg = MpegFrames();
    const Bytes adts = AdtsFrames();
    const Bytes vorbis = OggPage(std::string("\x01vorbis", 7));
    const Bytes opus = OggPage("OpusHead");
    const Bytes flac = OggPage("\x7f" "FLAC");
    const Bytes speex = OggPage("Speex   ");
    Bytes nativeFlac = {'f', 'L', 'a', 'C', 0, 0, 0, 34};
    nativeFlac.resize(42, 0);
    const Bytes noise(4096, 0x5A);
    struct Case {
        const char* type;
        const Bytes* bytes;
        MediaKind kind;
    };
    const Case cases[] = {
        // Named kinds, believed unless the bytes plainly are another kind.
        {"audio/mpeg", &mpeg, MediaKind::Mpeg},
        {"audio/mpeg", &noise, MediaKind::Mpeg},  // the MPEG decoder judges it
        {"audio/aac", &adts, MediaKind::Aac},
        {"audio/aacp", &noise, MediaKind::Aac},
        {"audio/x-aac", &adts, MediaKind::Aac},
        {"audio/mpeg", &adts, MediaKind::Aac},
        {"audio/mpeg", &vorbis, MediaKind::VorbisStream},
        {"audio/aacp", &mpeg, MediaKind::Mpeg},
        {"audio/aac", &opus, MediaKind::Opus},
        {"audio/mpeg", &speex, MediaKind::Mpeg},  // an Ogg of no decoder's is no reason to doubt it
        {"audio/mpeg", &flac, MediaKind::Flac},
        // FLAC: native, also joined at a frame (the decoder judges it), or in Ogg.
        {"audio/flac", &nativeFlac, MediaKind::Flac},
        {"audio/flac", &noise, MediaKind::Flac},
        {"audio/x-flac", &flac, MediaKind::Flac},
        {"audio/flac", &vorbis, MediaKind::VorbisStream},
        // Ogg: the first packet names the codec.
        {"application/ogg", &vorbis, MediaKind::VorbisStream},
        {"audio/ogg", &opus, MediaKind::Opus},
        {"audio/opus", &opus, MediaKind::Opus},
        {"application/ogg", &flac, MediaKind::Flac},
        {"audio/ogg", &speex, MediaKind::None},
        {"application/ogg", &noise, MediaKind::None},
        // Missing or generic: the bytes.
        {"", &mpeg, MediaKind::Mpeg},
        {"", &adts, MediaKind::Aac},
        {"application/octet-stream", &adts, MediaKind::Aac},
        {"application/octet-stream", &vorbis, MediaKind::VorbisStream},
        {"", &opus, MediaKind::Opus},
        {"", &flac, MediaKind::Flac},
        {"", &nativeFlac, MediaKind::Flac},
        {"application/octet-stream", &nativeFlac, MediaKind::Flac},
        {"", &speex, MediaKind::None},
        // ... and bytes of no known kind stay with the MPEG decoder, which looks further.
        {"", &noise, MediaKind::Mpeg},
        {"application/octet-stream", &noise, MediaKind::Mpeg},
        // Any other type: only bytes that say what they are.
        {"audio/x-mpeg-odd", &mpeg, MediaKind::Mpeg},
        {"audio/x-ms-wma", &noise, MediaKind::None},
        {"text/html", &noise, MediaKind::None},
        {"video/mp2t", &adts, MediaKind::Aac},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideStreamKind(c.type, c.bytes->data(), c.bytes->size()), c.kind)
            << "type \"" << c.type << "\", bytes of " << c.bytes->size();
    }
}

TEST(StreamContentTest, BytesAreRecognisedBehindAJoinInsideAFrameOrPageButNotWhenCutShort)
{
    // A listener joins a stream anywhere: stray bytes before the first whole frame or page.
    EXPECT_EQ(DecideStreamKind("", AdtsFrames(333).data(), AdtsFrames(333).size()), MediaKind::Aac);
    Bytes page = OggPage("OpusHead", 500);
    EXPECT_EQ(DecideStreamKind("", page.data(), page.size()), MediaKind::Opus);
    // Every cut of the bytes is looked at without reading past it.
    const Bytes adts = AdtsFrames();
    for (size_t size = 0; size < 30; ++size) {
        Bytes cut(adts.begin(), adts.begin() + static_cast<long>(size));
        EXPECT_EQ(DecideStreamKind("", cut.data(), cut.size()), MediaKind::Mpeg) << size;
    }
    const Bytes vorbis = OggPage(std::string("\x01vorbis", 7));
    for (size_t size = 0; size < 34; ++size) {
        Bytes cut(vorbis.begin(), vorbis.begin() + static_cast<long>(size));
        EXPECT_NE(DecideStreamKind("audio/ogg", cut.data(), cut.size()), MediaKind::VorbisStream) << size;
    }
}

TEST(StreamContentTest, TheMediaTypeOfTheHeaderInLowerCaseWithoutParameters)
{
    struct Case {
        const char* header;
        const char* type;
    };
    const Case cases[] = {
        {"ICY 200 OK\r\ncontent-type: audio/aacp\r\n\r\n", "audio/aacp"},
        {"HTTP/1.0 200 OK\r\nContent-Type: Audio/OGG; codecs=opus\r\n\r\n", "audio/ogg"},
        {"HTTP/1.0 200 OK\nCONTENT-TYPE:audio/mpeg\n\n", "audio/mpeg"},
        {"HTTP/1.0 200 OK\r\nX-Content-Type: audio/aac\r\n\r\n", ""},  // at a line start only
        {"HTTP/1.0 200 OK\r\nicy-name: x\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\nContent-Type:\r\n\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentTypeOf(c.header), c.type) << c.header;
    }
}

TEST(StreamContentTest, AnOggCodecNoDecoderTakesIsNamed)
{
    EXPECT_EQ(OggCodecName(OggPage("\x7f" "FLAC").data(), OggPage("\x7f" "FLAC").size()), "");
    EXPECT_EQ(OggCodecName(OggPage("Speex   ").data(), OggPage("Speex   ").size()), "Ogg Speex");
    EXPECT_EQ(OggCodecName(OggPage("OpusHead").data(), OggPage("OpusHead").size()), "");
    EXPECT_EQ(OggCodecName(MpegFrames().data(), MpegFrames().size()), "");
}

}  // namespace
