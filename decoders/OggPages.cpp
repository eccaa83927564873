/*
 * Reads Ogg page headers and answers questions about a file from them without decoding any sound.
 * ReadOggPage is the base: it checks one page and gives its size, by which a caller steps to the
 * next. OggHeaderBytes steps that way over a link's header pages, and VorbisChannels looks into
 * the body of the first page.
 */
#include "decoders/OggPages.h"

#include <cstring>

namespace vexacast {

bool ReadOggPage(const ReadAt& readAt, uint64_t offset, OggPage* out)
{
    constexpr uint32_t kHeader = 27;
    uint8_t header[kHeader];
    uint8_t lacing[255];
    // Byte 4 is the version of the page structure.
    if (!readAt(offset, header, kHeader) || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) {
        return false;
    }
    uint32_t segments = header[26];
    if (!readAt(offset + kHeader, lacing, segments)) {
        return false;
    }
    OggPage page;
    page.serial = static_cast<uint32_t>(header[14]) | static_cast<uint32_t>(header[15]) << 8 |
                  static_cast<uint32_t>(header[16]) << 16 | static_cast<uint32_t>(header[17]) << 24;
    page.beginsStream = (header[5] & 0x02) != 0;
    uint64_t granule = 0;
    // The granule position is stored with its lowest byte first, hence the walk from byte 13 down;
    // eight bytes of FF become -1.
    for (int i = 13; i >= 6; --i) {
        granule = granule << 8 | header[i];
    }
    page.granule = static_cast<int64_t>(granule);
    page.bodyOffset = kHeader + segments;
    page.bytes = page.bodyOffset;
    for (uint32_t i = 0; i < segments; ++i) {
        page.bytes += lacing[i];
        // A packet goes on while its segments are 255 long and ends with a shorter one: 255, 255,
        // 10 is one packet of 520 bytes, and the page has 27 + 3 + 520 = 550.
        page.packetsEnded += lacing[i] < 255 ? 1 : 0;
    }
    uint8_t last = 0;
    // Reading only the last byte proves that the body is there.
    if (page.bytes > page.bodyOffset && !readAt(offset + page.bytes - 1, &last, 1)) {
        return false;  // the body is cut short
    }
    *out = page;
    return true;
}

uint64_t OggHeaderBytes(const ReadAt& readAt, uint64_t start, uint32_t packets)
{
    OggPage page;
    uint64_t offset = start;
    uint32_t ended = 0;
    if (!ReadOggPage(readAt, offset, &page)) {
        return 0;
    }
    const uint32_t serial = page.serial;
    do {
        // Pages of another stream multiplexed in are passed over.
        ended += page.serial == serial ? page.packetsEnded : 0;
        // The bytes of every page count, whichever stream it belongs to.
        offset += page.bytes;
        if (ended >= packets) {
            return offset - start;
        }
    } while (ReadOggPage(readAt, offset, &page));
    return 0;
}

int VorbisChannels(const ReadAt& readAt)
{
    // Packet type 1, "vorbis", a 32-bit version, then the channels.
    uint8_t id[12];
    OggPage page;
    if (!ReadOggPage(readAt, 0, &page) || !readAt(page.bodyOffset, id, sizeof id) || id[0] != 1 ||
        std::memcmp(id + 1, "vorbis", 6) != 0) {
        return 0;
    }
    // Offset 11 is 1 for the type, 6 for the name and 4 for the version.
    return id[11];
}

}  // namespace vexacast
