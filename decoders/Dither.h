// The reduction of wider samples to the module's 16-bit output, shared by every decoder whose
// library gives more than 16 bits (libmad's fixed point, libFLAC's 20- and 24-bit samples): noise
// shaping with the last three quantisation errors, triangular dither from a linear congruential
// generator, clipping. Pure; any thread.
#pragma once

#include <cstdint>

namespace vexacast {

// The input's scale: 1 << kDitherFractionBits is full scale (libmad's own fixed point).
constexpr int kDitherFractionBits = 28;

// Error feedback and generator of one output channel. Carried from one medium to the next.
struct DitherState {
    int32_t errors[3] = {0, 0, 0};
    uint32_t random = 0;
};

// One sample of kDitherFractionBits fraction bits (it may run beyond full scale, up to 8.0) to a
// signed 16-bit value.
inline int16_t DitherSample(int32_t sample, DitherState* d)
{
    constexpr int kScaleBits = kDitherFractionBits + 1 - 16;
    constexpr int64_t kMask = (int64_t{1} << kScaleBits) - 1;
    constexpr int64_t kOne = int64_t{1} << kDitherFractionBits;
    constexpr int64_t kMax = kOne - 1;
    constexpr int64_t kMin = -kOne;

    // 64-bit sums: samples up to 8.0 would overflow 32 bits.
    int64_t s = int64_t{sample} + d->errors[0] - d->errors[1] + d->errors[2];
    d->errors[2] = d->errors[1];
    d->errors[1] = d->errors[0] / 2;
    uint32_t r = d->random * 1664525u + 1013904223u;
    int64_t out = s + (int64_t{1} << (kScaleBits - 1)) + static_cast<int64_t>(r & kMask) -
                  static_cast<int64_t>(d->random & kMask);
    d->random = r;
    // One test for both ends keeps the common path short.
    if (static_cast<uint64_t>(out - kMin) > static_cast<uint64_t>(kMax - kMin)) [[unlikely]] {
        if (out > kMax) {
            out = kMax;
            s = s > kMax ? kMax : s;
        } else {
            out = kMin;
            s = s < kMin ? kMin : s;
        }
    }
    out &= ~kMask;
    d->errors[0] = static_cast<int32_t>(s - out);
    return static_cast<int16_t>(out >> kScaleBits);
}

}  // namespace vexacast
