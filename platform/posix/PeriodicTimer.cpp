#include "platform/PeriodicTimer.h"

#include <chrono>

#include "platform/Event.h"
#include "platform/posix/OutputSettings.h"
#include "platform/posix/Sync.h"

namespace vexacast::platform {

std::unique_ptr<PeriodicTimer> PeriodicTimer::Start(uint32_t periodMs, Event* event)
{
    if (event == nullptr || periodMs == 0) {
        return nullptr;
    }
    double speed = posix::UseVirtualOutput() ? posix::VirtualSpeed() : 1.0;
    auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(periodMs / speed));
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    posix::StartTicksLocked(event->state(), period);
    return std::unique_ptr<PeriodicTimer>(new PeriodicTimer(event));
}

PeriodicTimer::~PeriodicTimer()
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    posix::StopTicksLocked(event_->state());
}

}  // namespace vexacast::platform
