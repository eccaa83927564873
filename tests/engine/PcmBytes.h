// The bytes of a WAV file's data chunk made from 16-bit samples: little-endian for 16 bits, the
// high bytes made unsigned for 8 bits. Tests look for them in the virtual output's recording.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples, int bits)
{
    std::vector<uint8_t> data;
    for (int16_t sample : samples) {
        auto value = static_cast<uint16_t>(sample);
        if (bits == 16) {
            data.push_back(static_cast<uint8_t>(value));
            data.push_back(static_cast<uint8_t>(value >> 8));
        } else {
            data.push_back(static_cast<uint8_t>((value >> 8) ^ 0x80));
        }
    }
    return data;
}
