// The fixed and variable header of an ADTS frame, the framing of AAC on the wire and in .aac
// files. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacast {

struct AdtsHeader {
    static constexpr size_t kSize = 7;  // without the CRC that may follow
    uint32_t frameLength = 0;           // the whole frame, header included
    uint32_t sampleRate = 0;            // of the core AAC stream (SBR doubles it on output)
    uint32_t channels = 0;              // 0: told inside the stream, not by the header
    uint32_t profile = 0;               // audio object type - 1 (1: AAC-LC)
};

// True when bytes begin with a valid ADTS header (sync, layer 0, a known sample-rate index, a
// frame length that holds the header).
bool ReadAdtsHeader(const uint8_t* bytes, size_t size, AdtsHeader* header);

// Where the first ADTS frame begins that another one follows at its frame length (or that ends
// exactly at size), searched from the start of bytes; -1 when there is none.
long FindAdtsFrames(const uint8_t* bytes, size_t size);

}  // namespace vexacast
