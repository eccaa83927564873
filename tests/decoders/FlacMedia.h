// FLAC test media: files the flac tool encodes from the deterministic signal at 16 or 24 bits,
// and the tool's own decode of them, the reference a player must reproduce.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Media.h"

namespace media {

// The signal at `bits` bits (16 or 24): a 24-bit one carries detail below the 16th bit.
inline std::vector<int32_t> FlacSignal(uint32_t rate, int channels, int bits, double seconds)
{
    std::vector<int16_t> base = Signal(rate, channels, seconds);
    std::vector<int32_t> samples(base.begin(), base.end());
    if (bits == 24) {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = samples[i] * 256 + static_cast<int32_t>((i * 37) % 256) - 128;
            samples[i] = std::min(std::max(samples[i], -(1 << 23)), (1 << 23) - 1);
        }
    }
    return samples;
}

inline std::vector<uint8_t> RawBytes(const std::vector<int32_t>& samples, int bits)
{
    std::vector<uint8_t> bytes;
    for (int32_t s : samples) {
        for (int b = 0; b < bits / 8; ++b) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
        }
    }
    return bytes;
}

inline std::string RawOptions(uint32_t rate, int channels, int bits)
{
    return "--force-raw-format --endian=little --sign=signed --channels=" + std::to_string(channels) +
           " --bps=" + std::to_string(bits) + " --sample-rate=" + std::to_string(rate);
}

// The signal encoded by the flac tool into path, with its further options ("--ogg",
// "--no-seektable", "-S 1s").
inline bool EncodeFlac(const std::string& path, uint32_t rate, int channels, int bits, double seconds,
                       const std::string& options = {})
{
    std::string raw = path + ".raw";
    return WriteFile(raw, RawBytes(FlacSignal(rate, channels, bits, seconds), bits)) &&
           Encode("flac -s -f " + RawOptions(rate, channels, bits) + " " + options + " -o {out} {in}", raw, path);
}

// The flac tool's decode of the file, sample by sample at its own width; empty when it fails.
inline std::vector<int32_t> FlacToolSamples(const std::string& path, int bits)
{
    std::string raw = path + ".decoded.raw";
    if (!Run("flac -s -d -f --force-raw-format --endian=little --sign=signed -o '" + raw + "' '" + path + "'")) {
        return {};
    }
    std::vector<uint8_t> bytes = ReadFile(raw);
    const size_t width = static_cast<size_t>(bits / 8);
    std::vector<int32_t> samples(bytes.size() / width);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint32_t v = 0;
        for (size_t b = 0; b < width; ++b) {
            v |= uint32_t{bytes[i * width + b]} << (8 * b);
        }
        // Sign-extended from the top bit of its width.
        samples[i] = static_cast<int32_t>(v << (32 - bits)) >> (32 - bits);
    }
    return samples;
}

}  // namespace media
