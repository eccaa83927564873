// What a decoder gives of a medium, read the way the output reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/Decoder.h"

namespace media {

// Every sample the decoder gives, read in regions of region bytes, until it ends.
inline std::vector<int16_t> DecodeAll(vexacast::Decoder& decoder, uint32_t region = 16384)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(region);
    for (;;) {
        uint32_t count = region;
        int32_t more = decoder.Read(chunk.data(), &count);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
        if (more == 0) {
            break;
        }
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

}  // namespace media
