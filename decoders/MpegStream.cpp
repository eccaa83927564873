#include "decoders/MpegStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "input/Id3Frames.h"

namespace vexacast {

namespace {

constexpr unsigned long kXingTag = 0x58696E67;  // "Xing"; "Info" and other tags are not taken

uint32_t Little32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool ParseXingHeader(struct mad_bitptr ptr, unsigned int bitLength, XingHeader* out)
{
    XingHeader xing;
    auto take = [&bitLength](unsigned int bits) {
        if (bitLength < bits) {
            return false;
        }
        bitLength -= bits;
        return true;
    };
    bool ok = take(64) && mad_bit_read(&ptr, 32) == kXingTag;
    if (ok) {
        xing.flags = static_cast<int32_t>(mad_bit_read(&ptr, 32));
        if ((xing.flags & XingHeader::kFrames) != 0) {
            ok = take(32);
            xing.frames = ok ? static_cast<uint32_t>(mad_bit_read(&ptr, 32)) : 0;
        }
        if (ok && (xing.flags & XingHeader::kBytes) != 0) {
            ok = take(32);
            xing.bytes = ok ? static_cast<uint32_t>(mad_bit_read(&ptr, 32)) : 0;
        }
        if (ok && (xing.flags & XingHeader::kToc) != 0) {
            ok = take(800);
            for (int i = 0; ok && i < 100; ++i) {
                xing.toc[i] = static_cast<uint8_t>(mad_bit_read(&ptr, 8));
            }
        }
        if (ok && (xing.flags & XingHeader::kScale) != 0) {
            ok = take(32);
            xing.scale = ok ? static_cast<int32_t>(mad_bit_read(&ptr, 32)) : 0;
        }
    }
    if (!ok) {
        xing.flags = 0;
    }
    *out = xing;
    return ok;
}

bool ParseXingBytes(const uint8_t* bytes, size_t size, XingHeader* out)
{
    struct mad_bitptr ptr;
    mad_bit_init(&ptr, bytes);
    size_t bits = size > UINT_MAX / 8 ? UINT_MAX / 8 * 8 : size * 8;
    return ParseXingHeader(ptr, static_cast<unsigned int>(bits), out);
}

uint32_t Id3v2TagSize(const uint8_t* bytes, size_t size)
{
    constexpr size_t kHeader = 10;
    if (size < kHeader || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3' || bytes[3] == 0xFF ||
        bytes[4] == 0xFF) {
        return 0;
    }
    uint32_t body = 0;
    for (size_t i = 6; i < kHeader; ++i) {
        if ((bytes[i] & 0x80) != 0) {
            return 0;  // not a synchsafe size: no tag
        }
        body = body << 7 | bytes[i];
    }
    bool footer = (bytes[5] & 0x10) != 0;
    return static_cast<uint32_t>(kHeader + body + (footer ? kHeader : 0));
}

ReplayGain LeadingTagGain(const ReadAt& readAt, uint64_t size)
{
    // A cover picture may come before the text frames; a tag longer than this is no usual one.
    constexpr uint64_t kLongestTag = 16u << 20;
    uint8_t header[10];
    if (size < sizeof header || !readAt(0, header, sizeof header)) {
        return {};
    }
    const uint64_t length = std::min<uint64_t>({Id3v2TagSize(header, sizeof header), size, kLongestTag});
    std::vector<uint8_t> tag(static_cast<size_t>(length));
    if (length == 0 || !readAt(0, tag.data(), static_cast<uint32_t>(length))) {
        return {};
    }
    return ReadId3Tag(tag.data(), tag.size()).replayGain;
}

uint32_t TrailingTagSize(const ReadAt& readAt, uint64_t size, uint32_t room)
{
    constexpr uint32_t kId3v1 = 128;
    constexpr uint32_t kApeFooter = 32;
    constexpr uint32_t kApeHasHeader = 0x80000000u;
    constexpr uint32_t kApeIsHeader = 0x20000000u;
    constexpr uint32_t kLyricsEnd = 6 + 9;  // the length digits and "LYRICS200"
    constexpr uint32_t kLyricsBegin = 11;   // "LYRICSBEGIN"
    // More tags than taggers write: what lies beyond is not taken for tags.
    constexpr int kMaxTags = 4;
    uint64_t total = 0;
    uint64_t end = size;
    uint8_t bytes[kApeFooter];
    if (end >= kId3v1 && room >= kId3v1 && readAt(end - kId3v1, bytes, 3) && std::memcmp(bytes, "TAG", 3) == 0) {
        total = kId3v1;
        end -= kId3v1;
    }
    for (int tag = 0; tag < kMaxTags; ++tag) {
        uint64_t length = 0;
        if (end >= kApeFooter && readAt(end - kApeFooter, bytes, kApeFooter) &&
            std::memcmp(bytes, "APETAGEX", 8) == 0) {
            uint32_t version = Little32(bytes + 8);
            uint32_t flags = Little32(bytes + 20);
            length = Little32(bytes + 12);  // the items and the footer
            if ((flags & kApeIsHeader) != 0 || length < kApeFooter) {
                break;
            }
            // Version 1 has no header; its flags mean nothing.
            if (version >= 2000 && (flags & kApeHasHeader) != 0) {
                length += kApeFooter;
            }
        } else if (end >= kLyricsEnd && readAt(end - kLyricsEnd, bytes, kLyricsEnd) &&
                   std::memcmp(bytes + 6, "LYRICS200", 9) == 0) {
            for (int i = 0; i < 6; ++i) {
                if (bytes[i] < '0' || bytes[i] > '9') {
                    return static_cast<uint32_t>(total);
                }
                length = length * 10 + (bytes[i] - '0');
            }
            length += kLyricsEnd;  // the digits count the fields from "LYRICSBEGIN" on
            if (length > end || length < kLyricsEnd + kLyricsBegin ||
                !readAt(end - length, bytes, kLyricsBegin) || std::memcmp(bytes, "LYRICSBEGIN", kLyricsBegin) != 0) {
                break;
            }
        } else {
            break;
        }
        if (total + length > room) {
            break;
        }
        total += length;
        if (length >= end) {
            break;  // a medium's last bytes in memory, which the tag reaches beyond
        }
        end -= length;
    }
    return static_cast<uint32_t>(total);
}

uint32_t TrailingTagSize(const uint8_t* tail, size_t size, uint32_t room)
{
    return TrailingTagSize(MemoryReadAt(tail, size), size, room);
}

bool SameStream(const MpegFrameHeader& next, const struct mad_header& header)
{
    return next.layer == static_cast<int32_t>(header.layer) && next.sampleRate == header.samplerate &&
           next.mono == (header.mode == MAD_MODE_SINGLE_CHANNEL);
}

bool ParseLameTag(const uint8_t* frame, size_t size, LameTag* out)
{
    MpegFrameHeader h;
    if (!ReadMpegFrameHeader(frame, size, &h) || h.layer != 3) {
        return false;
    }
    // The tag follows the side information, whose size the version and the channels give.
    size_t at = 4 + (h.crc ? 2 : 0) + (h.lsf ? (h.mono ? 9 : 17) : (h.mono ? 17 : 32));
    size_t end = h.frameBytes != 0 && h.frameBytes < size ? h.frameBytes : size;
    if (at + 8 > end || (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0)) {
        return false;
    }
    auto big32 = [frame](size_t i) {
        return static_cast<uint32_t>(frame[i]) << 24 | static_cast<uint32_t>(frame[i + 1]) << 16 |
               static_cast<uint32_t>(frame[i + 2]) << 8 | frame[i + 3];
    };
    uint32_t flags = big32(at + 4);
    at += 8;
    LameTag tag;
    if ((flags & XingHeader::kFrames) != 0) {
        if (at + 4 > end) {
            return false;
        }
        tag.frames = big32(at);
        at += 4;
    }
    if ((flags & XingHeader::kBytes) != 0) {
        if (at + 4 > end) {
            return false;
        }
        tag.bytes = big32(at);
        at += 4;
    }
    at += (flags & XingHeader::kToc) != 0 ? 100 : 0;
    at += (flags & XingHeader::kScale) != 0 ? 4 : 0;
    // The encoder's name (9 bytes), then 12 bytes of its settings and the replay gain, then the
    // two 12-bit counts.
    constexpr size_t kCounts = 21;
    if (at + kCounts + 3 > end) {
        return false;
    }
    const uint8_t* name = frame + at;
    if (std::memcmp(name, "LAME", 4) != 0 && std::memcmp(name, "Lavf", 4) != 0 && std::memcmp(name, "Lavc", 4) != 0) {
        return false;
    }
    const uint8_t* counts = name + kCounts;
    tag.delay = static_cast<uint32_t>(counts[0]) << 4 | counts[1] >> 4;
    tag.padding = static_cast<uint32_t>(counts[1] & 0x0F) << 8 | counts[2];
    *out = tag;
    return true;
}

mad_timer_t LengthFromBitrate(unsigned long bitrate, uint32_t fileSize)
{
    mad_timer_t length = mad_timer_zero;
    if (bitrate < 8) {
        return length;
    }
    mad_timer_set(&length, 0, 1, bitrate / 8);
    mad_timer_multiply(&length, static_cast<signed long>(fileSize));
    return length;
}

mad_timer_t LengthFromFrames(mad_timer_t frameDuration, uint32_t frames)
{
    mad_timer_multiply(&frameDuration, static_cast<signed long>(frames));
    return frameDuration;
}

double TocFraction(double f, const uint8_t toc[100])
{
    int p = static_cast<int>(f * 100);
    if (p < 0) {
        p = 0;
    } else if (p > 100) {
        p = 100;
    }
    double a = p < 100 ? toc[p] : 256.0;
    double b = p < 99 ? toc[p + 1] : 256.0;
    return (a + (b - a) * (f * 100 - p)) / 256.0;
}

}  // namespace vexacast
