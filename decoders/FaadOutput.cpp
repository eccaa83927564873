/*
 * Sets libfaad2 up for 16-bit output and turns its interleaved frames into the output's samples.
 */
#include "decoders/FaadOutput.h"

#include <neaacdec.h>

#include <cstddef>

#include "decoders/Pcm16.h"

namespace vexacast {

void* OpenFaadDecoder()
{
    NeAACDecHandle handle = NeAACDecOpen();
    if (handle == nullptr) {
        return nullptr;
    }
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle);
    config->outputFormat = FAAD_FMT_16BIT;
    config->downMatrix = 1;  // more than two channels reach the output as two
    NeAACDecSetConfiguration(handle, config);
    return handle;
}

uint8_t* PutFaadFrames(uint8_t* out, const int16_t* pcm, uint32_t channels, uint32_t frames, bool stereo)
{
    for (uint32_t i = 0; i < frames; ++i) {
        // The index is widened to size_t before the multiplication, so a large offset does not
        // wrap at 32 bits.
        const int16_t* frame = pcm + size_t{i} * channels;
        int32_t left = frame[0];
        int32_t right = channels > 1 ? frame[1] : left;
        if (stereo) {
            out = PutPcm16(PutPcm16(out, left), right);
        } else {
            // Both are 32-bit, so the sum cannot overflow: 32767 + 32767 = 65534, halved to 32767.
            out = PutPcm16(out, (left + right) / 2);
        }
    }
    return out;
}

}  // namespace vexacast
