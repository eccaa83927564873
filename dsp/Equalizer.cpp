#include "dsp/Equalizer.h"

#include <cstring>
#include <utility>

namespace vexacast {

// Both channels are filtered at once: each 64-bit word of the filter memory holds the left
// channel in its low 32-bit lane and the right channel in its high lane. Every lane value is
// biased so that it stays within 0..2^32 - 1; then 64-bit adds, subtracts and products with a
// gain never carry from one lane into the other, and a right shift only brings bits of the high
// lane into the top of the low lane, where a mask removes them. The biases are exact integers,
// so the results are bit for bit those of filtering each channel on its own:
// - a sample x is kept as x + 32768;
// - a window sum holds the biased samples of its window plus 32768 * (2^(b+1) - 1), so with the
//   entering sample added it is (sum of x) + 65536 * 2^(b+1), and shifting it right by b + 1
//   gives the average A_b + 65536, 32768..98303, rounded towards minus infinity as required;
// - a band goes into its product as band + 2^17 (the widest average as A_8 + 65536), positive
//   and below 2^18; times a gain of at most 510 it stays below 2^27, and the shift by 8 gives
//   the band's term plus 512 * gain (256 * gain for the widest average), below 2^19.

namespace {

constexpr int32_t kRateHz = 44100;
constexpr uint32_t kRingFrames = Equalizer::kDelayFrames;
constexpr uint32_t kRingMask = kRingFrames - 1;

constexpr uint64_t kLanes = 0x0000000100000001;  // 1 in each lane
constexpr uint64_t kZeroSample = 0x8000 * kLanes;
constexpr uint64_t kAverageMask = 0x1FFFF * kLanes;
constexpr uint64_t kBandBias = 0x20000 * kLanes;
constexpr uint64_t kTermMask = 0xFFFFFF * kLanes;

// The window sum b of silence.
constexpr uint64_t SilentSum(int b)
{
    return ((uint64_t(1) << (b + 17)) - 0x8000) * kLanes;
}

inline uint64_t LoadFrame(const unsigned char* p)
{
    const uint64_t left = (uint32_t(p[0]) | uint32_t(p[1]) << 8) ^ 0x8000u;
    const uint64_t right = (uint32_t(p[2]) | uint32_t(p[3]) << 8) ^ 0x8000u;
    return left | right << 32;
}

inline void StoreFrame(unsigned char* p, int32_t left, int32_t right)
{
    p[0] = static_cast<unsigned char>(left);
    p[1] = static_cast<unsigned char>(left >> 8);
    p[2] = static_cast<unsigned char>(right);
    p[3] = static_cast<unsigned char>(right >> 8);
}

inline int32_t Clip(int32_t y)
{
    return y < -32768 ? -32768 : (y > 32767 ? 32767 : y);
}

// Band b + 1 (A_b - A_(b+1), or A_8 alone for the lowest band), biased for its product.
template <int B>
inline uint64_t Band(const uint64_t* average)
{
    if constexpr (B < 8) {
        return average[B] + kBandBias - average[B + 1];
    } else {
        return average[8];
    }
}

// Each product is floored on its own, before the terms are added.
inline uint64_t Term(uint64_t band, int32_t gain)
{
    return ((band * uint64_t(gain)) >> 8) & kTermMask;
}

// Both channels of the frame whose centre sample is `old`. Window b takes in the sample 2^b
// frames after the centre, from `recent`, and after the bands are weighed lets go of the one 2^b
// frames before it, from `older`. Returns the sum of the terms, still biased, in each lane.
template <int... B>
inline uint64_t FilterFrame(std::integer_sequence<int, B...>, uint64_t* sum, const int32_t* gain,
                            const uint64_t* recent, const uint64_t* older, uint32_t k,
                            uint64_t old)
{
    ((sum[B] += recent[k + (1u << B)]), ...);
    const uint64_t average[] = {((sum[B] >> (B + 1)) & kAverageMask)...};
    uint64_t y = Term(old + kZeroSample + kBandBias - average[0], gain[0]);
    y += (Term(Band<B>(average), gain[B + 1]) + ...);
    ((sum[B] -= older[k + kRingFrames - (1u << B)]), ...);
    return y;
}

}  // namespace

Equalizer::Equalizer()
{
    Init(0, 0);
}

Equalizer::~Equalizer() = default;

void Equalizer::Init(int32_t sampleRate, int32_t sixteenBit)
{
    for (uint64_t& frame : older) {
        frame = kZeroSample;
    }
    for (uint64_t& frame : recent) {
        frame = kZeroSample;
    }
    for (int b = 0; b < kWindows; ++b) {
        sums[b] = SilentSum(b);
    }
    ringIndex = 0;
    active = (sampleRate == kRateHz && sixteenBit == 1) ? 1 : 0;
}

int Equalizer::SetGains(const EqSettings& settings)
{
    for (int i = 0; i < 8; ++i) {
        gains[9 - i] = 2 * settings.values[i] + 256;
    }
    gains[0] = gains[2];
    gains[1] = gains[2];
    const int changed = settings.enable != enabled ? 1 : 0;
    enabled = settings.enable;
    return changed;
}

void Equalizer::Process(void* block, uint32_t byteCount)
{
    if (active == 0 || enabled == 0) {
        return;
    }
    // Sums and gains live in locals during the loop: the byte stores into the block may alias
    // any member, which would force them all to be reloaded for every frame.
    int32_t gain[kBands];
    uint64_t sum[kWindows];
    std::memcpy(gain, gains, sizeof gain);
    std::memcpy(sum, sums, sizeof sum);
    int32_t bias = 256 * gain[9];
    for (int b = 0; b < 9; ++b) {
        bias += 512 * gain[b];
    }
    uint64_t* const recentRing = recent;
    uint64_t* const olderRing = older;
    uint32_t k = ringIndex;

    unsigned char* p = static_cast<unsigned char*>(block);
    const uint32_t frames = byteCount / 4;
    for (uint32_t n = 0; n < frames; ++n, p += 4) {
        const uint64_t old = recentRing[k];
        recentRing[k] = recentRing[k + kRingFrames] = LoadFrame(p);
        const uint64_t y = FilterFrame(std::make_integer_sequence<int, kWindows>(), sum, gain,
                                       recentRing, olderRing, k, old);
        StoreFrame(p, Clip(int32_t(uint32_t(y)) - bias), Clip(int32_t(y >> 32) - bias));
        olderRing[k] = olderRing[k + kRingFrames] = old;
        k = (k + 1) & kRingMask;
    }

    std::memcpy(sums, sum, sizeof sum);
    ringIndex = k;
}

}  // namespace vexacast
