// The periodic tick: a multimedia timer that sets the event itself, so no module code runs on the
// timer's thread. Its identifier is kept with the event.
#include "platform/PeriodicTimer.h"

#include "platform/win32/Win32.h"

#include <mmsystem.h>

namespace vexacast::platform {
namespace {

constexpr UINT kTimerResolutionMs = 10;

}  // namespace

std::unique_ptr<PeriodicTimer> PeriodicTimer::Start(uint32_t periodMs, Event* event)
{
    if (event == nullptr || periodMs == 0) {
        return nullptr;
    }
    // Killing the timer waits for a tick in progress, so no Set reaches an event closed after it.
    UINT flags = TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_KILL_SYNCHRONOUS;
    UINT id = ::timeSetEvent(periodMs, kTimerResolutionMs, reinterpret_cast<LPTIMECALLBACK>(event->state()->handle), 0,
                             flags);
    if (id == 0) {
        return nullptr;
    }
    event->state()->timerId = id;
    return std::unique_ptr<PeriodicTimer>(new PeriodicTimer(event));
}

PeriodicTimer::~PeriodicTimer()
{
    ::timeKillEvent(event_->state()->timerId);
    event_->state()->timerId = 0;
}

}  // namespace vexacast::platform
