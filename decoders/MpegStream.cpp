#include "decoders/MpegStream.h"

#include <climits>
#include <cstring>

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

uint32_t TrailingTagSize(const uint8_t* tail, size_t size, uint32_t room)
{
    constexpr size_t kId3v1 = 128;
    constexpr size_t kApeFooter = 32;
    constexpr uint32_t kApeHasHeader = 0x80000000u;
    constexpr uint32_t kApeIsHeader = 0x20000000u;
    uint64_t total = 0;
    size_t end = size;
    if (end >= kId3v1 && room >= kId3v1 && std::memcmp(tail + end - kId3v1, "TAG", 3) == 0) {
        total = kId3v1;
        end -= kId3v1;
    }
    if (end >= kApeFooter) {
        const uint8_t* footer = tail + end - kApeFooter;
        uint32_t version = Little32(footer + 8);
        uint64_t length = Little32(footer + 12);  // the items and the footer
        uint32_t flags = Little32(footer + 20);
        if (std::memcmp(footer, "APETAGEX", 8) == 0 && (flags & kApeIsHeader) == 0 && length >= kApeFooter) {
            // Version 1 has no header; its flags mean nothing.
            if (version >= 2000 && (flags & kApeHasHeader) != 0) {
                length += kApeFooter;
            }
            if (total + length <= room) {
                total += length;
            }
        }
    }
    return static_cast<uint32_t>(total);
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
