// Ten-band graphic equalizer for 44,100 Hz 16-bit sound, filtering in place.
#pragma once

#include <cstdint>

#include "common/EqSettings.h"

namespace vexacast {

// Splits each channel into ten bands with running averages over windows of 3 to 513 samples,
// centred on the sample 256 frames back, and sums the bands again with one gain each. At unity
// gains the output is the input delayed by 256 frames, bit for bit; the cost per frame does not
// depend on the gains or the window lengths.
//
// A frame is 4 bytes: the left signed 16-bit little-endian sample, then the right one. Mono
// sound is filtered as if each pair of samples were a frame.
//
// Owned by the engine thread; every operation runs there.
class Equalizer {
public:
    // How far the output lags behind the input, and the length of each ring of the memory.
    static constexpr uint32_t kDelayFrames = 256;

    Equalizer();
    ~Equalizer();

    // Clears the filter memory and decides whether the format is one the filter works on
    // (44,100 Hz with the 16-bit flag exactly 1). Gains and the switch are kept.
    void Init(int32_t sampleRate, int32_t sixteenBit);

    // Takes the host's values (lowest band first) and switch. Returns 1 when the switch value
    // differs from the previous one, 0 otherwise; the gains change either way.
    int SetGains(const EqSettings& settings);

    // Filters the whole frames of the block in place; the 1 to 3 bytes after the last whole
    // frame are not touched. Does nothing while switched off or for another format. The filter
    // memory carries over from one call to the next, also across calls that did nothing.
    void Process(void* block, uint32_t byteCount);

private:
    static constexpr int kBands = 10;
    static constexpr int kWindows = 9;

    int32_t enabled = 0;
    int32_t gains[kBands] = {};  // 256 = unity; index 0 the highest band, 9 the lowest
    uint32_t active = 0;
    // The filter memory keeps both channels side by side in 64-bit words, one biased 32-bit lane
    // per channel (Equalizer.cpp explains the encoding). Each ring is stored twice over, so that
    // reading 1 to 256 frames away from ringIndex needs no wrapping.
    uint64_t older[2 * kDelayFrames];   // the frames that left `recent`
    uint64_t recent[2 * kDelayFrames];  // the last 256 input frames
    uint32_t ringIndex = 0;            // common position in both rings, 0..255
    uint64_t sums[kWindows];           // running sums of the windows of 2^(b+1) + 1 samples
};

}  // namespace vexacast
