// The pace of a device that keeps no queue of its own, from the monotonic clock: frames handed
// are heard at the format's rate times a speed factor, one after another. A hand-off that comes
// late by less than its own length is made up, so the pace holds; one later still starts the
// clock afresh, as a device that ran dry resumes. One thread at a time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vexacast::platform::posix {

class SoundClock {
public:
    SoundClock(uint32_t sampleRate, double speed) : rate_(sampleRate), speed_(speed) {}

    void Hand(uint32_t frames);
    // Sleeps until every frame handed has been heard.
    void WaitUntilHeard();
    uint32_t Queued() const;
    void Reset() { handed_ = 0; }

private:
    std::chrono::steady_clock::duration Lasting(uint64_t frames) const;
    uint64_t HeardAt(std::chrono::steady_clock::time_point when) const;

    uint32_t rate_;
    double speed_;
    uint64_t handed_ = 0;  // since start_
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vexacast::platform::posix
