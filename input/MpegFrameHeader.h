// An MPEG audio frame header (its first four bytes): where the next frame starts and which stream
// the frame belongs to. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacast {

struct MpegFrameHeader {
    int32_t layer = 0;        // 1, 2 or 3
    bool lsf = false;         // MPEG-2 or 2.5: half the samples of a layer III frame
    uint32_t sampleRate = 0;  // Hz
    uint32_t bitrate = 0;     // bit/s; 0 for free format
    bool mono = false;        // a single channel
    bool crc = false;         // a 16-bit CRC follows the header
    uint32_t frameBytes = 0;  // header included; 0 for free format, whose length no header tells
    uint32_t samples = 0;     // per channel
};

// False when the bytes hold no valid header: no sync word, a reserved version, layer, bit rate
// or sample rate.
bool ReadMpegFrameHeader(const uint8_t* bytes, size_t size, MpegFrameHeader* out);
// Two frames of one stream: the same version, layer and rate (the rate tells the version), one
// channel or two alike.
bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b);

}  // namespace vexacast
