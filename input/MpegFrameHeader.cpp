#include "input/MpegFrameHeader.h"

namespace vexacast {

bool ReadMpegFrameHeader(const uint8_t* b, size_t size, MpegFrameHeader* out)
{
    // kbit/s by bit-rate index: MPEG-1 layers I, II, III; MPEG-2 and 2.5 layer I, layers II and III.
    static constexpr uint16_t kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    if (size < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) {
        return false;
    }
    int version = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layerBits = (b[1] >> 1) & 3;
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false;
    }
    MpegFrameHeader h;
    h.layer = 4 - layerBits;
    h.lsf = version != 3;
    h.sampleRate = kRates[rateIndex] >> (version == 3 ? 0 : (version == 2 ? 1 : 2));
    h.crc = (b[1] & 1) == 0;
    h.mono = (b[3] >> 6) == 3;
    int table = h.lsf ? (h.layer == 1 ? 3 : 4) : h.layer - 1;
    h.bitrate = kBitrates[table][bitrateIndex] * 1000u;
    uint32_t padding = (b[2] >> 1) & 1;
    h.samples = h.layer == 1 ? 384 : (h.layer == 3 && h.lsf ? 576 : 1152);
    if (h.bitrate != 0) {
        // Bytes a frame: samples ÷ 8 × bit rate ÷ rate, in slots of 4 bytes for layer I.
        h.frameBytes = h.layer == 1 ? (12 * h.bitrate / h.sampleRate + padding) * 4
                                    : h.samples / 8 * h.bitrate / h.sampleRate + padding;
    }
    *out = h;
    return true;
}

bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.layer == b.layer && a.sampleRate == b.sampleRate && a.mono == b.mono;
}

}  // namespace vexacast
