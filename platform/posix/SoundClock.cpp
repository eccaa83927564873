#include "platform/posix/SoundClock.h"

#include <algorithm>
#include <thread>

namespace vexacast::platform::posix {

uint64_t SoundClock::HeardAt(std::chrono::steady_clock::time_point when) const
{
    double seconds = std::chrono::duration<double>(when - start_).count();
    return std::min<uint64_t>(handed_, static_cast<uint64_t>(seconds * rate_ * speed_));
}

void SoundClock::Hand(uint32_t frames)
{
    auto now = std::chrono::steady_clock::now();
    if (handed_ == 0 || HeardAt(now) == handed_) {
        // A device that ran dry starts afresh with the next sound, as a real one resumes.
        start_ = now;
        handed_ = 0;
    }
    handed_ += frames;
}

void SoundClock::WaitUntilQueued(uint32_t frames)
{
    using namespace std::chrono;
    if (handed_ <= frames) {
        return;
    }
    double seconds = static_cast<double>(handed_ - frames) / rate_ / speed_;
    std::this_thread::sleep_until(start_ + duration_cast<steady_clock::duration>(duration<double>(seconds)));
}

uint32_t SoundClock::Queued() const
{
    if (handed_ == 0) {
        return 0;
    }
    return static_cast<uint32_t>(handed_ - HeardAt(std::chrono::steady_clock::now()));
}

}  // namespace vexacast::platform::posix
