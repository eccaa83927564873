#include "platform/posix/SoundClock.h"

#include <algorithm>
#include <thread>

namespace vexacast::platform::posix {

uint64_t SoundClock::HeardAt(std::chrono::steady_clock::time_point when) const
{
    double seconds = std::chrono::duration<double>(when - start_).count();
    return std::min<uint64_t>(handed_, static_cast<uint64_t>(seconds * rate_ * speed_));
}

std::chrono::steady_clock::duration SoundClock::Lasting(uint64_t frames) const
{
    using namespace std::chrono;
    return duration_cast<steady_clock::duration>(duration<double>(static_cast<double>(frames) / rate_ / speed_));
}

void SoundClock::Hand(uint32_t frames)
{
    auto now = std::chrono::steady_clock::now();
    if (handed_ == 0 || now - (start_ + Lasting(handed_)) > Lasting(frames)) {
        start_ = now;
        handed_ = 0;
    }
    handed_ += frames;
}

void SoundClock::WaitUntilHeard()
{
    std::this_thread::sleep_until(start_ + Lasting(handed_));
}

uint32_t SoundClock::Queued() const
{
    if (handed_ == 0) {
        return 0;
    }
    return static_cast<uint32_t>(handed_ - HeardAt(std::chrono::steady_clock::now()));
}

}  // namespace vexacast::platform::posix
