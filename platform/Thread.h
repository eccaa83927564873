// Threads. There is no forced termination: a thread that must stop early is made to return by
// breaking what it blocks on, and may then be detached to finish by itself.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Types.h"

namespace vexacast::platform {

enum class Priority { Normal, TimeCritical };

class Thread {
public:
    using Routine = uint32_t (*)(void* argument);

    // Starts routine(argument) at once. Null when the thread cannot be created.
    static std::unique_ptr<Thread> Start(Routine routine, void* argument);
    // Starts routine(*shared) on a thread that holds its own share of the object until the routine
    // returns: a thread left to run on by itself never finds what it uses freed under it, and
    // whichever side lets go last frees it. Null (and no share kept) when it cannot be created.
    template <class T>
    static std::unique_ptr<Thread> StartSharing(uint32_t (*routine)(T& shared), std::shared_ptr<T> shared);
    // Joins a thread that has ended; the destructor never blocks (a running one is detached).
    ~Thread();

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
    Thread(std::unique_ptr<State> state, ThreadId id);
    std::unique_ptr<State> state_;
    ThreadId id_;
};

template <class T>
std::unique_ptr<Thread> Thread::StartSharing(uint32_t (*routine)(T& shared), std::shared_ptr<T> shared)
{
    struct Handoff {
        uint32_t (*routine)(T&);
        std::shared_ptr<T> shared;
    };
    auto handoff = std::make_unique<Handoff>(Handoff{routine, std::move(shared)});
    std::unique_ptr<Thread> thread = Start(
        [](void* argument) -> uint32_t {
            std::unique_ptr<Handoff> taken(static_cast<Handoff*>(argument));
            return taken->routine(*taken->shared);
        },
        handoff.get());
    if (thread != nullptr) {
        handoff.release();  // the thread's now, and perhaps already freed: release reads nothing of it
    }
    return thread;
}

void SleepMs(uint32_t ms);
// Milliseconds from an arbitrary origin, monotonic.
uint64_t NowMs();

}  // namespace vexacast::platform
