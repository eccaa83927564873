// The one mutex behind the POSIX events, queues and windows. One lock keeps the combined waits
// (an event or a message) free of lost wake-ups; the module has few threads, so it costs nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexacast::platform::posix {

std::mutex& SyncMutex();

// What the combined wait needs of an event: test-and-consume, and a waiter to notify on Set.
// Both are called with SyncMutex held.
bool ConsumeEventLocked(void* eventState);
void AddEventWaiterLocked(void* eventState, std::condition_variable* waiter);
void RemoveEventWaiterLocked(void* eventState, std::condition_variable* waiter);

// Periodic ticks kept with an event: each due time that passes sets it (ticks collapse), and a
// waiter wakes at the next due time by itself, so no thread runs for the ticks.
void StartTicksLocked(void* eventState, std::chrono::steady_clock::duration period);
void StopTicksLocked(void* eventState);
// The next due time of a ticking event; false when it does not tick.
bool NextTickLocked(void* eventState, std::chrono::steady_clock::time_point* due);

}  // namespace vexacast::platform::posix
