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
    uint32_t samples = 1024;            // per channel, at sampleRate: 1024 for each raw block
};

// True when bytes begin with a valid ADTS header (sync, layer 0, a known sample-rate index, a
// frame length that holds the header).
bool ReadAdtsHeader(const uint8_t* bytes, size_t size, AdtsHeader* header);

// Where the first ADTS frame begins that another one follows at its frame length (or that ends
// exactly at size), searched from the start of bytes; -1 when there is none.
long FindAdtsFrames(const uint8_t* bytes, size_t size);

// Bytes per second of the ADTS stream at the start of bytes: the frames' bytes over their playing
// time, from the first frame that another one follows (as FindAdtsFrames finds it) through every
// whole frame in a row after it. 0 when fewer than two whole frames are there.
uint32_t AdtsBytesPerSecond(const uint8_t* bytes, size_t size);

// The ADTS header that frames one raw AAC frame of payloadSize bytes from an MP4 track whose
// AudioSpecificConfig is config: the core object type and rate (an explicitly signalled SBR or PS
// layer is found again by the decoder, as in an implicitly signalled stream). False for what
// ADTS cannot carry: an object type above 4 at the core, a rate without an index, channels given
// by a program config element, a frame longer than 13 bits of length can tell.
bool AdtsHeaderForConfig(const uint8_t* config, size_t configSize, size_t payloadSize,
                         uint8_t header[AdtsHeader::kSize]);

// The channel configuration that an AudioSpecificConfig names (1 mono, 2 stereo, ...); 0 where a
// program config element tells the channels, or the config is too short or too strange to say.
uint32_t ConfigChannels(const uint8_t* config, size_t configSize);

}  // namespace vexacast
