// A linear gain over 16-bit signed little-endian PCM, in place: each sample times the factor,
// rounded to the nearest step and held to the 16-bit range (a loud gain clips, never wraps).
// At a factor of 1 (the default) it touches nothing. Owned by the engine thread.
#pragma once

#include <cstdint>

namespace vexacast {

class GainStage {
public:
    // Below 0 counts as 0; a factor within 1/131072 of 1 is 1.
    void SetFactor(double factor);
    bool Unity() const { return scale_ == kOne; }

    // The whole samples of the block (an odd last byte is left alone).
    void Process(void* block, uint32_t byteCount) const;

private:
    static constexpr int kShift = 16;
    static constexpr int64_t kOne = int64_t{1} << kShift;

    int64_t scale_ = kOne;  // the factor in 1/65536
};

}  // namespace vexacast
