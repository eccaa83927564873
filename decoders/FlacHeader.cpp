#include "decoders/FlacHeader.h"

#include <cstring>

namespace vexacast {

namespace {

constexpr size_t kBlockHeader = 4;
constexpr size_t kStreamInfo = 34;

// "fLaC", then the first metadata block, which must be a STREAMINFO of its one size.
bool ParseNative(const uint8_t* bytes, size_t size, FlacStreamInfo* out)
{
    if (size < 4 + kBlockHeader + kStreamInfo || std::memcmp(bytes, "fLaC", 4) != 0 || (bytes[4] & 0x7F) != 0 ||
        bytes[5] != 0 || bytes[6] != 0 || bytes[7] != kStreamInfo) {
        return false;
    }
    // Behind the block sizes (2 + 2 bytes) and frame sizes (3 + 3): 20 bits of rate, 3 of
    // channels less one, 5 of bits per sample less one, 36 of samples.
    const uint8_t* b = bytes + 4 + kBlockHeader + 10;
    FlacStreamInfo info;
    info.sampleRate = uint32_t{b[0]} << 12 | uint32_t{b[1]} << 4 | uint32_t{b[2]} >> 4;
    info.channels = ((b[2] >> 1) & 0x7u) + 1;
    info.bitsPerSample = ((uint32_t{b[2]} & 1u) << 4 | uint32_t{b[3]} >> 4) + 1;
    info.totalSamples = (uint64_t{b[3]} & 0xFu) << 32 | uint64_t{b[4]} << 24 | uint64_t{b[5]} << 16 |
                        uint64_t{b[6]} << 8 | uint64_t{b[7]};
    *out = info;
    return true;
}

}  // namespace

bool ParseFlacStreamInfo(const uint8_t* bytes, size_t size, FlacStreamInfo* out)
{
    constexpr size_t kPageHeader = 27;
    if (size >= kPageHeader && std::memcmp(bytes, "OggS", 4) == 0) {
        // The mapping's first packet: 0x7F "FLAC", its version (2 bytes) and header count (2).
        size_t packet = kPageHeader + bytes[26];
        constexpr size_t kMapping = 9;
        if (packet + kMapping > size || std::memcmp(bytes + packet, "\x7f" "FLAC", 5) != 0) {
            return false;
        }
        return ParseNative(bytes + packet + kMapping, size - packet - kMapping, out);
    }
    return ParseNative(bytes, size, out);
}

}  // namespace vexacast
