#include "input/AdtsHeader.h"

namespace vexacast {

namespace {

constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// MSB-first bits of an AudioSpecificConfig; reads past the end give false.
class ConfigBits {
public:
    ConfigBits(const uint8_t* bytes, size_t size) : bytes_(bytes), bits_(size * 8) {}
    bool Take(uint32_t count, uint32_t* value)
    {
        if (bits_ - at_ < count) {
            return false;
        }
        *value = 0;
        for (uint32_t i = 0; i < count; ++i, ++at_) {
            *value = (*value << 1) | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
        }
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t bits_;
    size_t at_ = 0;
};

bool TakeObjectType(ConfigBits& bits, uint32_t* type)
{
    if (!bits.Take(5, type)) {
        return false;
    }
    uint32_t extended = 0;
    if (*type == 31) {
        if (!bits.Take(6, &extended)) {
            return false;
        }
        *type = 32 + extended;
    }
    return true;
}

// A rate written out (index 15) is held to the index of the same rate.
bool TakeRateIndex(ConfigBits& bits, uint32_t* index)
{
    if (!bits.Take(4, index)) {
        return false;
    }
    if (*index != 15) {
        return *index < 13;
    }
    uint32_t rate = 0;
    if (!bits.Take(24, &rate)) {
        return false;
    }
    for (uint32_t i = 0; i < 13; ++i) {
        if (kRates[i] == rate) {
            *index = i;
            return true;
        }
    }
    return false;
}

}  // namespace

bool AdtsHeaderForConfig(const uint8_t* config, size_t configSize, size_t payloadSize,
                         uint8_t header[AdtsHeader::kSize])
{
    constexpr uint32_t kSbr = 5;
    constexpr uint32_t kPs = 29;
    ConfigBits bits(config, configSize);
    uint32_t type = 0;
    uint32_t rateIndex = 0;
    uint32_t channels = 0;
    if (!TakeObjectType(bits, &type) || !TakeRateIndex(bits, &rateIndex) || !bits.Take(4, &channels)) {
        return false;
    }
    if (type == kSbr || type == kPs) {
        uint32_t extensionRate = 0;
        if (!TakeRateIndex(bits, &extensionRate) || !TakeObjectType(bits, &type)) {
            return false;
        }
    }
    size_t length = payloadSize + AdtsHeader::kSize;
    if (type < 1 || type > 4 || channels == 0 || channels > 7 || length > 0x1FFF) {
        return false;
    }
    uint32_t profile = type - 1;
    header[0] = 0xFF;
    header[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    header[2] = static_cast<uint8_t>((profile << 6) | (rateIndex << 2) | (channels >> 2));
    header[3] = static_cast<uint8_t>(((channels & 3u) << 6) | (length >> 11));
    header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((length & 7u) << 5) | 0x1F);  // buffer fullness 0x7FF: variable
    header[6] = 0xFC;                                             // one raw data block
    return true;
}

uint32_t ConfigChannels(const uint8_t* config, size_t configSize)
{
    ConfigBits bits(config, configSize);
    uint32_t type = 0;
    uint32_t rateIndex = 0;
    uint32_t channels = 0;
    return TakeObjectType(bits, &type) && TakeRateIndex(bits, &rateIndex) && bits.Take(4, &channels) ? channels : 0;
}

bool ReadAdtsHeader(const uint8_t* bytes, size_t size, AdtsHeader* header)
{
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
