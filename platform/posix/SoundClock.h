// The pace of a device that keeps no queue of its own, from the monotonic clock: frames handed
// are heard at the format's rate times a speed factor, from the first hand-off after the device
// ran dry. One thread at a time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vexacast::platform::posix {

class SoundClock {
public:
    SoundClock(uint32_t sampleRate, double speed) : rate_(sampleRate), speed_(speed) {}

    void Hand(uint32_t frames);
    // Sleeps until no more than this many of the frames handed are still unheard.
    void WaitUntilQueued(uint32_t frames);
    uint32_t Queued() const;
    void Reset() { handed_ = 0; }

private:
    uint64_t HeardAt(std::chrono::steady_clock::time_point when) const;

    uint32_t rate_;
    double speed_;
    uint64_t handed_ = 0;  // since start_
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vexacast::platform::posix
