// FLAC test media: files the flac tool encodes from the deterministic signal at 16, 20 or 24
// bits, and the tool's own decode of them, the reference a player must reproduce.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Media.h"

namespace media {

// The signal at `bits` bits (16, 20 or 24): a wider one carries detail below the 16th bit.
inline std::vector<int32_t> FlacSignal(uint32_t rate, int channels, int bits, double seconds)
{
    std::vector<int16_t> base = Signal(rate, channels, seconds);
    std::vector<int32_t> samples(base.begin(), base.end());
    const int extra = bits - 16;
    if (extra > 0) {
        const int32_t steps = int32_t{1} << extra;
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = samples[i] * steps + static_cast<int32_t>((i * 37) % static_cast<size_t>(steps)) - steps / 2;
            samples[i] = std::min(std::max(samples[i], -(1 << (bits - 1))), (1 << (bits - 1)) - 1);
        }
    }
    return samples;
}

// 20-bit samples as a WAV file holds them, the one form the flac tool takes them in: an extensible
// header of 20 valid bits in 24-bit containers, each sample at their top.
inline bool WriteWav20(const std::string& path, uint32_t rate, int channels, const std::vector<int32_t>& samples)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int b = 0; b < size; ++b) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    };
    auto text = [&bytes](const char* chars) {
        for (; *chars != '\0'; ++chars) {
            bytes.push_back(static_cast<uint8_t>(*chars));
        }
    };
    const auto frameBytes = static_cast<uint32_t>(channels * 3);
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 3);
    text("RIFF");
    put(4 + 8 + 40 + 8 + dataBytes, 4);
    text("WAVEfmt ");
    put(40, 4);
    put(0xFFFE, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(rate, 4);
    put(rate * frameBytes, 4);
    put(frameBytes, 2);
    put(24, 2);
    put(22, 2);
    put(20, 2);
    put(channels == 1 ? 0x4u : 0x3u, 4);  // front centre, or front left and right
    // The PCM subformat's GUID.
    put(1, 4);
    put(0x00100000, 4);
    put(0xAA000080, 4);
    put(0x719B3800, 4);
    text("data");
    put(dataBytes, 4);
    for (int32_t s : samples) {
        put(static_cast<uint32_t>(s) << 4, 3);
    }
    return WriteFile(path, bytes);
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
    if (bits == 20) {
        std::string wav = path + ".wav";
        return WriteWav20(wav, rate, channels, FlacSignal(rate, channels, bits, seconds)) &&
               Encode("flac -s -f " + options + " -o {out} {in}", wav, path);
    }
    std::string raw = path + ".raw";
    return WriteFile(raw, RawBytes(FlacSignal(rate, channels, bits, seconds), bits)) &&
           Encode("flac -s -f " + RawOptions(rate, channels, bits) + " " + options + " -o {out} {in}", raw, path);
}

// The flac tool's decode of the file, sample by sample at its own width; empty when it fails.
inline std::vector<int32_t> FlacToolSamples(const std::string& path, int bits)
{
    std::vector<uint8_t> bytes;
    if (bits == 20) {
        // Only as a WAV file, 24-bit containers with the samples at their top.
        std::string wav = path + ".decoded.wav";
        Wav decoded;
        if (!Run("flac -s -d -f -o '" + wav + "' '" + path + "'") || !ReadWav(wav, &decoded)) {
            return {};
        }
        std::vector<int32_t> samples(decoded.data.size() / 3);
        for (size_t i = 0; i < samples.size(); ++i) {
            uint32_t v = decoded.data[3 * i] | uint32_t{decoded.data[3 * i + 1]} << 8 | uint32_t{decoded.data[3 * i + 2]} << 16;
            samples[i] = static_cast<int32_t>(v << 8) >> 12;
        }
        return samples;
    }
    std::string raw = path + ".decoded.raw";
    if (!Run("flac -s -d -f --force-raw-format --endian=little --sign=signed -o '" + raw + "' '" + path + "'")) {
        return {};
    }
    bytes = ReadFile(raw);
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
