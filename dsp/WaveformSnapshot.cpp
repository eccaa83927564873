#include "dsp/WaveformSnapshot.h"

#include <algorithm>
#include <cstring>

namespace vexacast {

namespace {

constexpr uint32_t kMonoBytes = 514;    // 257 samples
constexpr uint32_t kStereoFrames = 129;
constexpr uint32_t kStereoCleared = 512;  // data bytes past this keep what the output wrote

void AnalyseMono(const unsigned char* in, uint32_t byteCount, int8_t* data)
{
    const uint32_t copied = std::min(byteCount / 2 * 2, kMonoBytes);
    if (copied > 0) {
        std::memcpy(data, in, copied);
    }
    std::memset(data + copied, 0, sizeof(WaveformBlock::data) - copied);
}

void AnalyseStereo(const unsigned char* in, uint32_t byteCount, int8_t* data)
{
    const uint32_t frames = std::min(byteCount / 4, kStereoFrames);
    for (uint32_t f = 0; f < frames; ++f, in += 4) {
        data[2 * f] = std::max(static_cast<int8_t>(in[0]), static_cast<int8_t>(in[2]));
        data[2 * f + 1] = std::max(static_cast<int8_t>(in[1]), static_cast<int8_t>(in[3]));
    }
    std::memset(data + 2 * frames, 0, kStereoCleared - 2 * frames);
}

}  // namespace

int Analyse(int /*bitsPerSample*/, int channels, const void* block, uint32_t byteCount,
            WaveformBlock* out)
{
    const unsigned char* in = static_cast<const unsigned char*>(block);
    if (channels == 1) {
        AnalyseMono(in, byteCount, out->data);
    } else if (channels == 2) {
        AnalyseStereo(in, byteCount, out->data);
    }
    return 1;
}

}  // namespace vexacast
