// The one mutex behind the POSIX events, queues and windows. One lock keeps the combined waits
// (an event or a message) free of lost wake-ups; the module has few threads, so it costs nothing.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform::posix {

std::mutex& SyncMutex();

// What the combined wait needs of an event: test-and-consume, and a waiter to notify on Set.
// Both are called with SyncMutex held.
bool ConsumeEventLocked(void* eventState);
void AddEventWaiterLocked(void* eventState, std::condition_variable* waiter);
void RemoveEventWaiterLocked(void* eventState, std::condition_variable* waiter);

}  // namespace platform::posix
