// Per-thread message queues of the POSIX backend. Everything here is used with SyncMutex held.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>

#include "platform/Types.h"

namespace vexacast::platform::posix {

struct Queue {
    ThreadId owner = 0;
    std::deque<Message> messages;
    bool postedSinceLook = false;  // a message arrived since the owner last peeked, got or waited
    std::condition_variable cv;
};

// The calling thread's queue, created on first use.
Queue& CurrentQueueLocked();
// The queue of a living thread, or null.
Queue* FindQueueLocked(ThreadId thread);
// Appends and wakes the owner.
void PushLocked(Queue& queue, const Message& message);
// Drops the calling thread's queue (the thread is ending); later posts to it fail.
void RetireCurrentQueue();

}  // namespace vexacast::platform::posix
