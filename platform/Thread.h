// Threads. There is no forced termination: a thread that must stop early is made to return by
// breaking what it blocks on, and may then be detached to finish by itself.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace vexacast::platform {

enum class Priority { Normal, TimeCritical };

class Thread {
public:
    using Routine = uint32_t (*)(void* argument);

    // Starts routine(argument) at once. Null when the thread cannot be created.
    static Thread* Start(Routine routine, void* argument);
    // Joins a thread that is still attached; the destructor never blocks.
    virtual ~Thread();

    ThreadId Id() const { return id_; }
    // True once the thread has ended, waiting at most timeoutMs (kInfinite: no limit).
    bool Join(uint32_t timeoutMs);
    // Lets the thread run on and clean up after itself; the object may be deleted afterwards.
    void Detach();

    // The calling thread's id (also for threads not started here). Never 0.
    static ThreadId CurrentId();
    // A hint: ignored where the system refuses it.
    static void SetCurrentPriority(Priority priority);

    struct State;

private:
    Thread(State* state, ThreadId id) : state_(state), id_(id) {}
    State* state_;
    ThreadId id_;
};

void SleepMs(uint32_t ms);
// Milliseconds from an arbitrary origin, monotonic.
uint64_t NowMs();

}  // namespace vexacast::platform
