#include "input/Id3Frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vexacast;

namespace {

using Bytes = std::vector<uint8_t>;

// A small ID3v2 writer: frames of version 3 or 4, the tag's or each frame's unsynchronisation.
struct Id3Writer {
    uint8_t version = 4;
    bool tagUnsync = false;    // the header's flag (v2.3: the whole tag; v2.4: every frame)
    bool frameUnsync = false;  // v2.4: the frames' own flag
    bool extendedHeader = false;
    bool footer = false;
    size_t padding = 0;
    Bytes frames;

    static void Syncsafe(Bytes* out, uint32_t v)
    {
        for (int shift : {21, 14, 7, 0}) {
            out->push_back(static_cast<uint8_t>((v >> shift) & 0x7F));
        }
    }
    static Bytes Unsynchronised(const Bytes& in)
    {
        Bytes out;
        for (size_t i = 0; i < in.size(); ++i) {
            out.push_back(in[i]);
            if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] == 0x00 || (in[i + 1] & 0xE0) == 0xE0)) {
                out.push_back(0x00);
            }
        }
        return out;
    }
    void Frame(const char* id, Bytes data)
    {
        uint8_t flags = 0;
        if (version == 4 && frameUnsync) {
            data = Unsynchronised(data);
            flags = 0x02;
        } else if (version == 4 && tagUnsync) {
            data = Unsynchronised(data);
        }
        frames.insert(frames.end(), id, id + 4);
        const uint32_t size = static_cast<uint32_t>(data.size());
        if (version == 4) {
            Syncsafe(&frames, size);
        } else {
            for (int shift : {24, 16, 8, 0}) {
                frames.push_back(static_cast<uint8_t>(size >> shift));
            }
        }
        frames.push_back(0);
        frames.push_back(flags);
        frames.insert(frames.end(), data.begin(), data.end());
    }
    void Text(const char* id, uint8_t encoding, const Bytes& text)
    {
        Bytes data{encoding};
        data.insert(data.end(), text.begin(), text.end());
        Frame(id, data);
    }
    void Timestamp(uint64_t value)
    {
        const std::string owner = "com.apple.streaming.transportStreamTimestamp";
        Bytes data(owner.begin(), owner.end());
        data.push_back(0);
        for (int shift = 56; shift >= 0; shift -= 8) {
            data.push_back(static_cast<uint8_t>(value >> shift));
        }
        Frame("PRIV", data);
    }
    Bytes Tag() const
    {
        Bytes body;
        if (extendedHeader) {
            if (version == 4) {
                Bytes extended = {0, 0, 0, 6, 1, 0};  // its own size, one flag byte, no flags
                body.insert(body.end(), extended.begin(), extended.end());
            } else {
                Bytes extended = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};  // six bytes follow the size
                body.insert(body.end(), extended.begin(), extended.end());
            }
        }
        body.insert(body.end(), frames.begin(), frames.end());
        body.insert(body.end(), padding, 0);
        if (version == 3 && tagUnsync) {
            body = Unsynchronised(body);
        }
        uint8_t flags = static_cast<uint8_t>((tagUnsync ? 0x80 : 0) | (extendedHeader ? 0x40 : 0) | (footer ? 0x10 : 0));
        Bytes tag = {'I', 'D', '3', version, 0, flags};
        Syncsafe(&tag, static_cast<uint32_t>(body.size()));
        tag.insert(tag.end(), body.begin(), body.end());
        if (footer) {
            Bytes foot = {'3', 'D', 'I', version, 0, flags};
            Syncsafe(&foot, static_cast<uint32_t>(body.size()));
            tag.insert(tag.end(), foot.begin(), foot.end());
        }
        return tag;
    }
};

Bytes Utf8(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes Utf16(const std::u16string& s, bool bigEndian, bool mark)
{
    Bytes out;
    auto put = [&](char16_t u) {
        out.push_back(static_cast<uint8_t>(bigEndian ? u >> 8 : u & 0xFF));
        out.push_back(static_cast<uint8_t>(bigEndian ? u & 0xFF : u >> 8));
    };
    if (mark) {
        put(0xFEFF);
    }
    for (char16_t u : s) {
        put(u);
    }
    put(0);
    return out;
}

// The title "Ÿÿ Song 𝄞" in each encoding (Latin-1 lacks the clef and "Ÿ") holds 0xFF bytes, so
// that unsynchronisation has something to change.
TEST(ReadId3Tag, TitleAndArtistInEveryEncodingVersionAndSynchronisation)
{
    const std::string title = "\xC3\xBF\xC3\xBF Song \xF0\x9D\x84\x9E";  // "ÿÿ Song 𝄞"
    const std::u16string title16 = u"\u00FF\u00FF Song \U0001D11E";
    struct Encoded {
        const char* name;
        uint8_t encoding;
        Bytes bytes;
        std::string expected;
    };
    const Encoded encodings[] = {
        {"Latin-1", 0, Bytes{0xFF, 0xFF, ' ', 'S', 'o', 'n', 'g', 0}, "\xC3\xBF\xC3\xBF Song"},
        {"UTF-16 LE with mark", 1, Utf16(title16, false, true), title},
        {"UTF-16 BE with mark", 1, Utf16(title16, true, true), title},
        {"UTF-16BE", 2, Utf16(title16, true, false), title},
        {"UTF-8", 3, Utf8(title + std::string(1, '\0')), title},
        {"UTF-8 without a final zero", 3, Utf8(title), title},
    };
    struct Form {
        const char* name;
        uint8_t version;
        bool tagUnsync;
        bool frameUnsync;
        bool extendedHeader;
    };
    const Form forms[] = {
        {"v2.3", 3, false, false, false},          {"v2.3 unsynchronised", 3, true, false, false},
        {"v2.3 extended header", 3, false, false, true}, {"v2.4", 4, false, false, false},
        {"v2.4 tag unsynchronised", 4, true, false, false}, {"v2.4 frames unsynchronised", 4, false, true, false},
        {"v2.4 extended header", 4, false, false, true},
    };
    for (const Form& form : forms) {
        for (const Encoded& e : encodings) {
            Id3Writer writer;
            writer.version = form.version;
            writer.tagUnsync = form.tagUnsync;
            writer.frameUnsync = form.frameUnsync;
            writer.extendedHeader = form.extendedHeader;
            writer.padding = 16;
            writer.Text("TIT2", e.encoding, e.bytes);
            writer.Text("TPE1", 3, Utf8("Artist"));
            const Bytes tag = writer.Tag();
            Id3Tag read = ReadId3Tag(tag.data(), tag.size());
            ASSERT_TRUE(read.found) << form.name << ", " << e.name;
            EXPECT_EQ(read.version, form.version);
            EXPECT_EQ(read.size, tag.size()) << form.name << ", " << e.name;
            EXPECT_TRUE(read.complete);
            EXPECT_EQ(read.title, e.expected) << form.name << ", " << e.name;
            EXPECT_EQ(read.artist, "Artist") << form.name << ", " << e.name;
            EXPECT_FALSE(read.hasTimestamp);
        }
    }
}

TEST(ReadId3Tag, TransportStreamTimestampOfPackedAudio)
{
    struct Case {
        uint8_t version;
        uint64_t written;
        uint64_t read;
    };
    for (const Case& c : std::vector<Case>{{4, 0x1ABCDEF01ULL, 0x1ABCDEF01ULL},
                                           {3, 900000, 900000},
                                           {4, 0xFFFFFFFE00000001ULL, 0x000000001ULL}}) {  // 33 bits kept
        Id3Writer writer;
        writer.version = c.version;
        writer.Text("TIT2", 0, Utf8("Now"));
        writer.Timestamp(c.written);
        Bytes tag = writer.Tag();
        const size_t tagSize = tag.size();
        Bytes audio = {0xFF, 0xF1, 0x50, 0x80};  // the ADTS that follows in a segment
        tag.insert(tag.end(), audio.begin(), audio.end());
        Id3Tag read = ReadId3Tag(tag.data(), tag.size());
        ASSERT_TRUE(read.hasTimestamp);
        EXPECT_EQ(read.timestamp, c.read);
        EXPECT_EQ(read.size, tagSize);
        EXPECT_EQ(read.title, "Now");
    }
    // Another owner, or too few bytes, is no timestamp.
    Id3Writer writer;
    const std::string owner = "com.apple.streaming.transportStreamTimestam";
    Bytes data(owner.begin(), owner.end());
    data.insert(data.end(), 9, 0);
    writer.Frame("PRIV", data);
    Bytes shortData = Utf8("com.apple.streaming.transportStreamTimestamp");
    shortData.insert(shortData.end(), 5, 0);
    writer.Frame("PRIV", shortData);
    Bytes tag = writer.Tag();
    EXPECT_FALSE(ReadId3Tag(tag.data(), tag.size()).hasTimestamp);
}

TEST(ReadId3Tag, HeadersAndFramesThatDoNotRead)
{
    Id3Writer v24;
    v24.footer = true;
    v24.Text("TIT2", 3, Utf8("Footed"));
    Bytes footed = v24.Tag();
    Id3Tag read = ReadId3Tag(footed.data(), footed.size());
    EXPECT_EQ(read.size, footed.size());
    EXPECT_EQ(read.title, "Footed");

    struct Case {
        const char* name;
        Bytes bytes;
        bool found;
    };
    const Case cases[] = {
        {"no tag", Utf8("\xFF\xF1\x50\x80 audio"), false},
        {"a size that is not syncsafe", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 0}, false},
        {"an unknown version", Bytes{'I', 'D', '3', 5, 0, 0, 0, 0, 0, 0}, false},
        {"a short header", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0}, false},
        {"v2.2: sized, not read", Bytes{'I', 'D', '3', 2, 0, 0, 0, 0, 0, 6, 'T', 'T', '2', 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        Id3Tag tag = ReadId3Tag(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(tag.found, c.found) << c.name;
        EXPECT_TRUE(tag.title.empty()) << c.name;
    }
    EXPECT_FALSE(ReadId3Tag(nullptr, 0).found);

    // Compressed and encrypted frames are passed over; frames after them still read.
    Id3Writer skipped;
    skipped.Text("TIT2", 3, Utf8("compressed"));
    skipped.frames[9] = 0x08;
    skipped.Text("TPE1", 3, Utf8("Plain"));
    Bytes tag = skipped.Tag();
    read = ReadId3Tag(tag.data(), tag.size());
    EXPECT_EQ(read.title, "");
    EXPECT_EQ(read.artist, "Plain");

    // An unpaired surrogate becomes U+FFFD.
    Id3Writer lone;
    lone.Text("TIT2", 2, Bytes{0xD8, 0x34, 0x00, 'a', 0, 0});
    tag = lone.Tag();
    EXPECT_EQ(ReadId3Tag(tag.data(), tag.size()).title, "\xEF\xBF\xBD" "a");
}

// Every prefix of a tag reads within its bytes (checked by AddressSanitizer in that build): the
// frames that are whole in it are read, the tag is incomplete.
TEST(ReadId3Tag, EveryCutOfATag)
{
    for (uint8_t version : {3, 4}) {
        for (bool unsync : {false, true}) {
            Id3Writer writer;
            writer.version = version;
            writer.tagUnsync = unsync;
            writer.Text("TIT2", 1, Utf16(u"\u00FF Title", false, true));
            writer.Text("TPE1", 0, Bytes{'A', 0xFF});
            writer.Timestamp(12345);
            const Bytes whole = writer.Tag();
            for (size_t n = 0; n <= whole.size(); ++n) {
                Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
                Id3Tag read = ReadId3Tag(cut.data(), cut.size());
                ASSERT_EQ(read.found, n >= 10) << n;
                if (!read.found) {
                    continue;
                }
                EXPECT_EQ(read.size, whole.size());
                EXPECT_EQ(read.complete, n == whole.size()) << n;
                if (n == whole.size()) {
                    EXPECT_EQ(read.title, "\xC3\xBF Title");
                    EXPECT_EQ(read.artist, "A\xC3\xBF");
                    EXPECT_EQ(read.timestamp, 12345u);
                } else if (!read.title.empty()) {
                    EXPECT_EQ(read.title, "\xC3\xBF Title") << n;
                }
            }
        }
    }
}

}  // namespace

// TXXX frames: a description and a value in the frame's one encoding, each UTF-16 string with a
// mark of its own, as lame and taggers write them.
TEST(ReadId3Tag, ReplayGainOfUserTextFrames)
{
    struct Encoded {
        const char* name;
        uint8_t encoding;
        Bytes (*text)(const std::string&);
    };
    const Encoded encodings[] = {
        {"Latin-1", 0, [](const std::string& s) { return Utf8(s + std::string(1, '\0')); }},
        {"UTF-16 LE with mark", 1,
         [](const std::string& s) { return Utf16(std::u16string(s.begin(), s.end()), false, true); }},
        {"UTF-16BE", 2, [](const std::string& s) { return Utf16(std::u16string(s.begin(), s.end()), true, false); }},
        {"UTF-8 without a final zero on the value", 3, [](const std::string& s) { return Utf8(s); }},
    };
    for (const Encoded& e : encodings) {
        Id3Writer writer;
        auto userText = [&](const std::string& description, const std::string& value) {
            Bytes data = e.encoding == 3 ? Utf8(description + std::string(1, '\0')) : e.text(description);
            Bytes text = e.text(value);
            data.insert(data.end(), text.begin(), text.end());
            writer.Text("TXXX", e.encoding, data);
        };
        userText("MusicBrainz Album Id", "-9.5");
        userText("REPLAYGAIN_TRACK_GAIN", "-6.20 dB");
        userText("replaygain_track_peak", "0.988");
        userText("REPLAYGAIN_ALBUM_GAIN", "+1.5 dB");
        const Bytes tag = writer.Tag();
        Id3Tag read = ReadId3Tag(tag.data(), tag.size());
        const ReplayGain& gain = read.replayGain;
        ASSERT_TRUE(gain.hasTrackGain && gain.hasTrackPeak && gain.hasAlbumGain) << e.name;
        EXPECT_DOUBLE_EQ(gain.trackGain, -6.2) << e.name;
        EXPECT_DOUBLE_EQ(gain.trackPeak, 0.988) << e.name;
        EXPECT_DOUBLE_EQ(gain.albumGain, 1.5) << e.name;
        EXPECT_FALSE(gain.hasAlbumPeak) << e.name;
    }
}
