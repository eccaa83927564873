#include "decoders/WaveHeader.h"

#include <climits>
#include <cstring>

namespace vexacast {

namespace {

// Two channels of 16 bits at any rate accepted keep the byte rate a signed 32-bit number.
constexpr uint32_t kMaxSampleRate = INT32_MAX / 4;

// An extensible "fmt " body: the 16 common bytes, the extension's size, valid bits, channel mask
// and the subformat GUID, whose first two bytes are a format tag when the rest is this.
constexpr uint32_t kExtensibleFmtBytes = 40;
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds a chunk from offset on; *bodyStart and *bodySize describe its body.
bool FindChunk(const ReadAt& readAt, uint64_t fileSize, uint64_t offset, const char* id,
               uint64_t* bodyStart, uint32_t* bodySize)
{
    uint8_t header[8];
    while (offset + 8 <= fileSize && readAt(offset, header, 8)) {
        uint32_t size = Le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *bodyStart = offset + 8;
            *bodySize = size;
            return true;
        }
        // RIFF pads an odd-sized body with one byte before the next chunk.
        offset += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}

// The reader hands the data out as stored and the output plays it as 8- or 16-bit PCM of one or
// two channels, so anything else would be heard as noise or at the wrong speed.
WaveVerdict CheckFormat(const WaveHeader& h)
{
    if (h.encoding != kWaveFormatPcm) {
        return WaveVerdict::Encoding;
    }
    if (h.channels != 1 && h.channels != 2) {
        return WaveVerdict::Channels;
    }
    if (h.bitsPerSample != 8 && h.bitsPerSample != 16) {
        return WaveVerdict::SampleBits;
    }
    // Frames wider than their samples hold padding that would be played as sound; a smaller
    // figure (0 from some writers) says nothing about data laid out as usual, which played before.
    if (h.blockAlign > h.channels * h.bitsPerSample / 8) {
        return WaveVerdict::BlockAlign;
    }
    if (h.sampleRate == 0 || h.sampleRate > kMaxSampleRate) {
        return WaveVerdict::SampleRate;
    }
    return WaveVerdict::Playable;
}

}  // namespace

WaveVerdict CheckWaveHeader(const ReadAt& readAt, uint64_t fileSize, WaveHeader* out)
{
    *out = WaveHeader{};
    uint8_t riff[12];
    if (fileSize < 12 || !readAt(0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return WaveVerdict::NotWave;
    }
    uint64_t fmtStart = 0;
    uint32_t fmtSize = 0;
    if (!FindChunk(readAt, fileSize, 12, "fmt ", &fmtStart, &fmtSize) || fmtSize < 16) {
        return WaveVerdict::NotWave;
    }
    uint8_t fmt[kExtensibleFmtBytes];
    // The whole declared body must be there, though only its first bytes are used.
    if (fmtStart + fmtSize > fileSize || !readAt(fmtStart, fmt, 16)) {
        return WaveVerdict::NotWave;
    }
    WaveHeader& h = *out;
    h.formatTag = Le16(fmt);
    h.encoding = h.formatTag;
    h.channels = Le16(fmt + 2);
    h.sampleRate = Le32(fmt + 4);
    h.blockAlign = Le16(fmt + 12);
    h.bitsPerSample = Le16(fmt + 14);
    if (h.formatTag == kWaveFormatExtensible) {
        bool whole = fmtSize >= kExtensibleFmtBytes &&
                     readAt(fmtStart + 16, fmt + 16, kExtensibleFmtBytes - 16) &&
                     Le16(fmt + 16) >= kExtensibleFmtBytes - 18;
        bool usual = whole && std::memcmp(fmt + 26, kSubformatTail, sizeof kSubformatTail) == 0;
        h.encoding = usual ? Le16(fmt + 24) : kWaveFormatExtensible;
    }
    WaveVerdict verdict = CheckFormat(h);
    if (verdict != WaveVerdict::Playable) {
        return verdict;
    }
    uint64_t dataStart = 0;
    uint32_t dataSize = 0;
    uint64_t afterFmt = fmtStart + fmtSize + (fmtSize & 1);
    if (!FindChunk(readAt, fileSize, afterFmt, "data", &dataStart, &dataSize) ||
        dataStart > 0xFFFFFFFFu) {
        return WaveVerdict::NotWave;
    }
    h.dataStart = static_cast<uint32_t>(dataStart);
    // A size declared beyond the file (streamed files often say 0xFFFFFFFF) ends with the file.
    uint64_t held = fileSize - dataStart;
    h.dataSize = dataSize <= held ? dataSize : static_cast<uint32_t>(held > 0xFFFFFFFFu ? 0xFFFFFFFFu : held);
    return WaveVerdict::Playable;
}

WaveVerdict CheckWaveBytes(const uint8_t* bytes, uint64_t size, WaveHeader* out)
{
    return CheckWaveHeader(MemoryReadAt(bytes, size), size, out);
}

}  // namespace vexacast
