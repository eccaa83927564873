/*
 * Reads an ID3v2 tag from memory into an Id3Tag: title, artist, user text for replay gain, and the
 * stream timestamp. ReadId3Tag checks the header, undoes what applies to the whole tag and steps
 * over the extended header; ReadFrames then walks the frames and hands each readable one to
 * ReadFrame, which turns its text into UTF-8. Versions 2.3 and 2.4 differ in how sizes are coded,
 * what the flag bits mean and where unsynchronisation is undone, so the version is carried along.
 * Malformed input ends the walk, and what was read before it is kept.
 */
#include "input/Id3Frames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexacast {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr char kTimestampOwner[] = "com.apple.streaming.transportStreamTimestamp";

// A 28-bit size in four bytes of seven bits; false when a byte has its top bit set.
bool Syncsafe(const uint8_t* p, uint32_t* value)
{
    // The four bytes are ORed so that one test covers all their top bits. The bytes 00 00 02 01
    // give 2 * 128 + 1 = 257.
    if (((p[0] | p[1] | p[2] | p[3]) & 0x80) != 0) {
        return false;
    }
    *value = (uint32_t{p[0]} << 21) | (uint32_t{p[1]} << 14) | (uint32_t{p[2]} << 7) | p[3];
    return true;
}

uint32_t BigEndian32(const uint8_t* p)
{
    // All eight bits of each byte count here, so 00 00 02 01 is 513, not the 257 that Syncsafe
    // reads. Version 2.3 frame sizes need this form.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Every 0xFF 0x00 made 0xFF again.
std::vector<uint8_t> Resynchronised(const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(bytes[i]);
        // Only one zero is dropped after each 0xFF: FF 00 00 becomes FF 00. A 0xFF at the very end
        // is kept as it is.
        if (bytes[i] == 0xFF && i + 1 < size && bytes[i + 1] == 0x00) {
            ++i;
        }
    }
    return out;
}

void AppendUtf8(std::string* out, uint32_t code)
{
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string Utf16(const uint8_t* p, size_t size, bool bigEndian)
{
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t{p[i]} << 8) | p[i + 1] : (uint32_t{p[i + 1]} << 8) | p[i];
    };
    // Steps by whole two-byte units, so an odd last byte is ignored.
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t u = unit(i);
        if (u == 0) {
            break;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < size) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83C DFB5 gives 10000 + F000 + 3B5 = 1F3B5 (hex). The
                // extra step of 2 passes over the low half.
                AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD, since UTF-8 has no valid form for it.
        AppendUtf8(&out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

// A string of the encoding, as UTF-8, up to its terminator or the end of the bytes.
std::string Decoded(uint8_t encoding, const uint8_t* p, size_t n)
{
    switch (encoding) {
    case 0: {
        std::string out;
        for (size_t i = 0; i < n && p[i] != 0; ++i) {
            // Encoding 0 is ISO-8859-1, whose byte values are the code points themselves: E9
            // becomes the two bytes C3 A9.
            AppendUtf8(&out, p[i]);
        }
        return out;
    }
    case 1:
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
            return Utf16(p + 2, n - 2, false);
        }
        if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
            return Utf16(p + 2, n - 2, true);
        }
        return Utf16(p, n, true);  // no mark: read as v2.4's UTF-16BE
    case 2:
        return Utf16(p, n, true);
    case 3: {
        const void* zero = std::memchr(p, 0, n);
        return std::string(reinterpret_cast<const char*>(p),
                           zero != nullptr ? static_cast<const uint8_t*>(zero) - p : n);
    }
    default:
        return {};
    }
}

// The first value of a text frame's data, as UTF-8.
std::string TextValue(const uint8_t* data, size_t size)
{
    return size == 0 ? std::string() : Decoded(data[0], data + 1, size - 1);
}

// The bytes of a string of the encoding with its terminator (one zero byte, or two at an even
// offset in UTF-16), or all of them when it has none.
size_t TerminatedLength(uint8_t encoding, const uint8_t* p, size_t n)
{
    if (encoding == 1 || encoding == 2) {
        // Looks at even offsets only. In the big-endian bytes 01 00 00 41 the two zeros belong to
        // different characters and must not end the string.
        for (size_t i = 0; i + 1 < n; i += 2) {
            if (p[i] == 0 && p[i + 1] == 0) {
                return i + 2;
            }
        }
        return n;
    }
    const void* zero = std::memchr(p, 0, n);
    return zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) + 1 : n;
}

// A TXXX frame: its description, then its value, in one encoding.
void ReadUserText(const uint8_t* data, size_t size, Id3Tag* tag)
{
    if (size < 2) {
        return;
    }
    const uint8_t encoding = data[0];
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    // This length includes the terminator, so the value starts right after it: for 03 'a' 00 'b',
    // n is 3, description is 2 and the value is "b". Without a terminator the value is empty. Each
    // part goes through Decoded on its own, so in encoding 1 each can have its own byte order
    // mark.
    const size_t description = TerminatedLength(encoding, p, n);
    tag->replayGain.Take(Decoded(encoding, p, description), Decoded(encoding, p + description, n - description));
}

void ReadFrame(const char* id, const uint8_t* data, size_t size, Id3Tag* tag)
{
    if (std::memcmp(id, "TIT2", 4) == 0) {
        tag->title = TextValue(data, size);
    } else if (std::memcmp(id, "TPE1", 4) == 0) {
        tag->artist = TextValue(data, size);
    } else if (std::memcmp(id, "TXXX", 4) == 0) {
        ReadUserText(data, size, tag);
    } else if (std::memcmp(id, "PRIV", 4) == 0) {
        const size_t owner = sizeof(kTimestampOwner);  // with its zero byte
        // Comparing the zero byte too makes the owner match exactly, not as a prefix. The owner
        // takes 45 bytes, so the frame needs at least 53.
        if (size >= owner + 8 && std::memcmp(data, kTimestampOwner, owner) == 0) {
            uint64_t value = 0;
            for (size_t i = 0; i < 8; ++i) {
                value = (value << 8) | data[owner + i];
            }
            // Keeps the low 33 bits, the width of an MPEG-2 transport stream timestamp.
            tag->timestamp = value & 0x1FFFFFFFFULL;
            tag->hasTimestamp = true;
        }
    }
}

// Walks the frames of body (the tag after its header, the extended header skipped).
void ReadFrames(const uint8_t* body, size_t size, uint8_t version, bool unsynchronised, Id3Tag* tag)
{
    size_t i = 0;
    while (i + kHeaderSize <= size) {
        const uint8_t* frame = body + i;
        if (frame[0] == 0) {
            break;  // padding
        }
        uint32_t frameSize = 0;
        if (version == 4) {
            if (!Syncsafe(frame + 4, &frameSize)) {
                break;
            }
        } else {
            frameSize = BigEndian32(frame + 4);
        }
        // The loop condition ensures the subtraction cannot wrap. A frame that runs past the end
        // stops the walk, as no later frame can be located.
        if (frameSize > size - i - kHeaderSize) {
            break;
        }
        const uint8_t flags = frame[9];
        const uint8_t* data = frame + kHeaderSize;
        size_t dataSize = frameSize;
        // Moves on before the frame is judged, so every continue below goes to the next frame
        // instead of repeating this one.
        i += kHeaderSize + frameSize;
        bool skip = false;
        bool frameUnsync = false;
        if (version == 4) {
            skip = (flags & 0x0C) != 0;  // compressed, encrypted
            frameUnsync = unsynchronised || (flags & 0x02) != 0;
            // These bytes stand ahead of the frame's content and are counted in its size; with
            // both flags set, 5 bytes are passed over.
            size_t extra = ((flags & 0x40) != 0 ? 1 : 0) + ((flags & 0x01) != 0 ? 4 : 0);  // group, length
            if (extra > dataSize) {
                continue;
            }
            data += extra;
            dataSize -= extra;
        } else {
            skip = (flags & 0xC0) != 0;  // compressed, encrypted
            size_t extra = (flags & 0x20) != 0 ? 1 : 0;  // group
            if (extra > dataSize) {
                continue;
            }
            data += extra;
            dataSize -= extra;
        }
        if (skip) {
            continue;
        }
        char id[4];
        std::memcpy(id, frame, 4);
        if (frameUnsync) {
            std::vector<uint8_t> plain = Resynchronised(data, dataSize);
            ReadFrame(id, plain.data(), plain.size(), tag);
        } else {
            ReadFrame(id, data, dataSize, tag);
        }
    }
}

}  // namespace

Id3Tag ReadId3Tag(const uint8_t* bytes, size_t size)
{
    Id3Tag tag;
    uint32_t bodySize = 0;
    // Checks the size before any byte is read. A failed check returns a tag with found left unset
    // by this function.
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] < 2 ||
        bytes[3] > 4 || bytes[4] == 0xFF || !Syncsafe(bytes + 6, &bodySize)) {
        return tag;
    }
    const uint8_t version = bytes[3];
    const uint8_t flags = bytes[5];
    const bool footer = version == 4 && (flags & 0x10) != 0;
    tag.found = true;
    tag.version = version;
    // The size field leaves out the header and footer: a field of 257 gives 267 bytes, or 277 with
    // a footer.
    tag.size = kHeaderSize + bodySize + (footer ? kHeaderSize : 0);
    tag.complete = size >= tag.size;
    // Version 2.2 has shorter frame headers with three-letter ids, which ReadFrames cannot walk,
    // so only the tag's extent is reported.
    if (version == 2) {
        return tag;
    }
    // A tag cut short is still read as far as its bytes go, with complete telling the caller so.
    const size_t given = std::min<size_t>(bodySize, size - kHeaderSize);
    const uint8_t* body = bytes + kHeaderSize;
    const bool unsynchronised = (flags & 0x80) != 0;
    std::vector<uint8_t> plain;
    size_t bodyBytes = given;
    // Version 2.3 frame sizes count the bytes after this is undone, so it has to happen before the
    // walk. body then points into plain, which must live until ReadFrames returns.
    if (version == 3 && unsynchronised) {
        plain = Resynchronised(body, given);
        body = plain.data();
        bodyBytes = plain.size();
    }
    size_t skip = 0;
    if ((flags & 0x40) != 0) {  // an extended header
        if (bodyBytes < 4) {
            return tag;
        }
        uint32_t extended = 0;
        if (version == 4) {
            if (!Syncsafe(body, &extended)) {
                return tag;
            }
            skip = extended;  // counts itself
        } else {
            // The version 2.3 size leaves out its own four bytes: a size of 6 skips 10.
            skip = size_t{BigEndian32(body)} + 4;
        }
        if (skip > bodyBytes) {
            return tag;
        }
    }
    // Passes false for version 2.3, whose body is already restored; a second pass would turn a
    // genuine FF 00 into FF.
    ReadFrames(body + skip, bodyBytes - skip, version, version == 4 && unsynchronised, &tag);
    return tag;
}

}  // namespace vexacast
