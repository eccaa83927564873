#include "dsp/GainStage.h"

#include <cmath>

namespace vexacast {

void GainStage::SetFactor(double factor)
{
    // Beyond 32768 every sample but silence saturates already.
    constexpr double kMax = 32768.0;
    if (!(factor > 0)) {
        scale_ = 0;
        return;
    }
    scale_ = static_cast<int64_t>(std::llround((factor < kMax ? factor : kMax) * static_cast<double>(kOne)));
}

void GainStage::Process(void* block, uint32_t byteCount) const
{
    if (scale_ == kOne) {
        return;
    }
    const int64_t scale = scale_;
    const int64_t half = kOne / 2;
    auto* p = static_cast<unsigned char*>(block);
    for (uint32_t n = byteCount / 2; n > 0; --n, p += 2) {
        const int64_t x = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        // Adding half before the arithmetic shift rounds to the nearest step, halves upwards.
        int64_t y = (x * scale + half) >> kShift;
        y = y < -32768 ? -32768 : (y > 32767 ? 32767 : y);
        p[0] = static_cast<unsigned char>(y);
        p[1] = static_cast<unsigned char>(y >> 8);
    }
}

}  // namespace vexacast
