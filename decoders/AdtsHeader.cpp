#include "decoders/AdtsHeader.h"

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

}  // namespace vexacast
