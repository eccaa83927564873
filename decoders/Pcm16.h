// The one writer of the output's samples: signed 16-bit little-endian, whatever the machine's
// own order. Any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vexacast {

// Writes the sample (already within 16 bits) and returns the byte after it.
inline uint8_t* PutPcm16(uint8_t* out, int32_t sample)
{
    auto value = static_cast<int16_t>(sample);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, 2);
    } else {
        auto v = static_cast<uint16_t>(value);
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
    }
    return out + 2;
}

}  // namespace vexacast
