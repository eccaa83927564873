#include "input/AdtsHeader.h"

namespace vexacast {

bool ReadAdtsHeader(const uint8_t* bytes, size_t size, AdtsHeader* header)
{
    static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
    if (size < AdtsHeader::kSize || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) {
        return false;
    }
    uint32_t rateIndex = (bytes[2] >> 2) & 0x0F;
    if (rateIndex >= 13) {
        return false;
    }
    bool withCrc = (bytes[1] & 0x01) == 0;
    uint32_t length = ((bytes[3] & 0x03u) << 11) | (uint32_t{bytes[4]} << 3) | (bytes[5] >> 5);
    if (length < AdtsHeader::kSize + (withCrc ? 2u : 0u)) {
        return false;
    }
    header->frameLength = length;
    header->sampleRate = kRates[rateIndex];
    header->channels = ((bytes[2] & 0x01u) << 2) | (bytes[3] >> 6);
    header->profile = bytes[2] >> 6;
    header->samples = 1024 * ((bytes[6] & 0x03u) + 1);
    return true;
}

long FindAdtsFrames(const uint8_t* bytes, size_t size)
{
    for (size_t at = 0; at + AdtsHeader::kSize <= size; ++at) {
        AdtsHeader first;
        if (!ReadAdtsHeader(bytes + at, size - at, &first)) {
            continue;
        }
        size_t next = at + first.frameLength;
        AdtsHeader second;
        if (next == size || (next < size && ReadAdtsHeader(bytes + next, size - next, &second) &&
                             second.sampleRate == first.sampleRate)) {
            return static_cast<long>(at);
        }
    }
    return -1;
}

uint32_t AdtsBytesPerSecond(const uint8_t* bytes, size_t size)
{
    long start = FindAdtsFrames(bytes, size);
    if (start < 0) {
        return 0;
    }
    uint64_t frameBytes = 0;
    uint64_t samples = 0;
    uint32_t frames = 0;
    uint32_t rate = 0;
    AdtsHeader header;
    for (size_t at = static_cast<size_t>(start);
         ReadAdtsHeader(bytes + at, size - at, &header) && header.frameLength <= size - at &&
         (rate == 0 || header.sampleRate == rate);
         at += header.frameLength) {
        rate = header.sampleRate;
        frameBytes += header.frameLength;
        samples += header.samples;
        ++frames;
    }
    // A frame's length follows what it carries: one frame alone would say little of the rate.
    return frames >= 2 ? static_cast<uint32_t>(frameBytes * rate / samples) : 0;
}

}  // namespace vexacast
