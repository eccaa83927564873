// What a decoder gives of a medium, read the way the output reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/Decoder.h"

namespace media {

// Every sample the decoder gives, read in regions of region bytes, until it ends; and, when
// formats is given, the formats it told on the way (one entry per change, the first included).
inline std::vector<int16_t> DecodeAll(vexacast::Decoder& decoder, uint32_t region = 16384,
                                      std::vector<AudioFormat>* formats = nullptr)
{
    std::vector<int16_t> samples;
    std::vector<uint8_t> chunk(region);
    AudioFormat last = *decoder.Format();
    if (formats != nullptr) {
        formats->push_back(last);
    }
    for (;;) {
        uint32_t count = region;
        int32_t more = decoder.Read(chunk.data(), &count);
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            samples.push_back(static_cast<int16_t>(chunk[i] | (chunk[i + 1] << 8)));
        }
        AudioFormat now = *decoder.Format();
        if (formats != nullptr && (now.sampleRate != last.sampleRate || now.stereo != last.stereo)) {
            formats->push_back(now);
        }
        last = now;
        if (more == 0) {
            break;
        }
    }
    return samples;
}

}  // namespace media
