// How long a network medium waits: a read for its first byte and for a stalled stream, a close
// for its receiver. Chosen where the engine starts and carried with each open down to the media
// source; tests of these limits pass shorter ones.
#pragma once

#include <cstdint>

namespace vexacast {

struct StreamLimits {
    static constexpr uint32_t kReadWaitMs = 3000;

    uint32_t readWaitMs = kReadWaitMs;
    uint32_t stopWaitMs = 1000;
    // After its connection is closed a receiver returns within moments; it is let go after this.
    uint32_t runOutMs = 250;
};

}  // namespace vexacast
