// libfaad2 as the module's AAC decoders use it, and its decoded frames written as the output's
// samples. Engine thread only (each handle belongs to one decoder).
#pragma once

#include <cstdint>

namespace vexacast {

// A new libfaad2 decoder (a NeAACDecHandle) that gives 16-bit samples, more than two channels
// mixed down to two; null when none can be had. Closed with NeAACDecClose.
void* OpenFaadDecoder();

// Writes frames of libfaad2's interleaved 16-bit output of channels (the first frame at pcm) as
// the output's samples: two channels, or the mean of the first two for mono (one channel given
// is taken for both). Returns the byte after them.
uint8_t* PutFaadFrames(uint8_t* out, const int16_t* pcm, uint32_t channels, uint32_t frames, bool stereo);

}  // namespace vexacast
