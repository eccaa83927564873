// Display data for the host: a snapshot of the first samples of the sound just written.
#pragma once

#include <cstdint>

#include "common/AudioLayout.h"

namespace vexacast {

// Fills the data bytes of `out` from the start of the block, read as signed 16-bit little-endian
// samples whatever bitsPerSample says (it changes nothing):
// - one channel: data bytes 0..513 are the first 257 samples as they lie in the block, the rest 0;
// - two channels: for each of the first 129 frames, data byte 2f is the greater of the two low
//   bytes and 2f + 1 the greater of the two high bytes, compared as signed 8-bit values; data
//   bytes 258..511 are 0 and 512..1023 are not written;
// - any other count: nothing is written.
// Nothing beyond byteCount is read: the data bytes of samples (one channel) or frames (two
// channels) that the block does not hold whole are 0. The channel count of `out` is left as it
// is. Returns 1. Engine thread.
int Analyse(int bitsPerSample, int channels, const void* block, uint32_t byteCount,
            WaveformBlock* out);

}  // namespace vexacast
