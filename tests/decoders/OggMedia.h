// Ogg Vorbis test media: files encoded by oggenc from the deterministic signal, and oggdec's
// decode of them as the reference a player must reproduce.
#pragma once

#include <string>
#include <vector>

#include "support/Media.h"

namespace media {

// The signal of rate, channels and length encoded into path; the serial keeps files apart when
// they are chained.
inline bool EncodeOgg(const std::string& path, uint32_t rate, int channels, double seconds, int serial = 1)
{
    std::string wav = path + ".wav";
    return WriteWav16(wav, rate, channels, Signal(rate, channels, seconds)) &&
           Encode("oggenc -Q -s " + std::to_string(serial) + " -o {out} {in}", wav, path);
}

// Two files one after the other: a chained file of two logical streams.
inline bool ChainOgg(const std::string& first, const std::string& second, const std::string& out)
{
    std::vector<uint8_t> bytes = ReadFile(first);
    std::vector<uint8_t> tail = ReadFile(second);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return !tail.empty() && WriteFile(out, bytes);
}

// oggdec's 16-bit decode of the file; empty when it fails.
inline std::vector<int16_t> OggdecSamples(const std::string& path)
{
    std::string wav = path + ".decoded.wav";
    Wav decoded;
    if (!Encode("oggdec -Q -b 16 -o {out} {in}", path, wav) || !ReadWav(wav, &decoded)) {
        return {};
    }
    return Samples16(decoded);
}

}  // namespace media
