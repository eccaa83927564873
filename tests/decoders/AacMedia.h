// AAC test media: ADTS files encoded by ffmpeg's own AAC encoder from the deterministic signal.
#pragma once

#include <string>

#include "support/Media.h"

namespace media {

// The signal of rate, channels and length, AAC-LC at kbps, into an ADTS file at path.
inline bool EncodeAac(const std::string& path, uint32_t rate, int channels, double seconds, int kbps = 128)
{
    std::string wav = path + ".wav";
    return WriteWav16(wav, rate, channels, Signal(rate, channels, seconds)) &&
           Run("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a aac -b:a " + std::to_string(kbps) +
               "k -f adts '" + path + "'");
}

}  // namespace media
