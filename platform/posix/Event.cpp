#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/posix/Sync.h"

namespace vexacast::platform {

struct Event::State {
    bool manualReset = false;
    bool set = false;
    std::condition_variable cv;
    std::vector<std::condition_variable*> waiters;  // combined waits of message queues
    bool ticking = false;
    std::chrono::steady_clock::duration period{};
    std::chrono::steady_clock::time_point nextTick;

    // Sets the event for the ticks that are due; a burst of missed ticks counts as one.
    void TickLocked()
    {
        if (!ticking) {
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (now < nextTick) {
            return;
        }
        set = true;
        auto missed = (now - nextTick) / period;
        nextTick += period * (missed + 1);
    }
};

namespace posix {

std::mutex& SyncMutex()
{
    static std::mutex* mutex = new std::mutex;  // never destroyed: used until the process ends
    return *mutex;
}

bool ConsumeEventLocked(void* eventState)
{
    auto* state = static_cast<Event::State*>(eventState);
    state->TickLocked();
    if (!state->set) {
        return false;
    }
    if (!state->manualReset) {
        state->set = false;
    }
    return true;
}

void AddEventWaiterLocked(void* eventState, std::condition_variable* waiter)
{
    static_cast<Event::State*>(eventState)->waiters.push_back(waiter);
}

void RemoveEventWaiterLocked(void* eventState, std::condition_variable* waiter)
{
    auto& waiters = static_cast<Event::State*>(eventState)->waiters;
    waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
}

void StartTicksLocked(void* eventState, std::chrono::steady_clock::duration period)
{
    auto* state = static_cast<Event::State*>(eventState);
    state->ticking = true;
    state->period = period > std::chrono::steady_clock::duration::zero() ? period : std::chrono::milliseconds(1);
    state->nextTick = std::chrono::steady_clock::now() + state->period;
    state->cv.notify_all();  // waiters pick up the new due time
    for (auto* waiter : state->waiters) {
        waiter->notify_all();
    }
}

void StopTicksLocked(void* eventState)
{
    static_cast<Event::State*>(eventState)->ticking = false;
}

bool NextTickLocked(void* eventState, std::chrono::steady_clock::time_point* due)
{
    auto* state = static_cast<Event::State*>(eventState);
    if (!state->ticking) {
        return false;
    }
    *due = state->nextTick;
    return true;
}

}  // namespace posix

Event::Event(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<Event> Event::Create(bool manualReset, bool initiallySet)
{
    auto state = std::make_unique<State>();
    state->manualReset = manualReset;
    state->set = initiallySet;
    return std::unique_ptr<Event>(new Event(std::move(state)));
}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    state_->set = true;
    if (state_->manualReset) {
        state_->cv.notify_all();
    } else {
        state_->cv.notify_one();
    }
    for (auto* waiter : state_->waiters) {
        waiter->notify_all();
    }
}

void Event::Reset()
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    state_->set = false;
}

bool Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(posix::SyncMutex());
    const bool limited = timeoutMs != kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    for (;;) {
        if (posix::ConsumeEventLocked(state_.get())) {
            return true;
        }
        if (limited && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::chrono::steady_clock::time_point tick;
        bool ticking = posix::NextTickLocked(state_.get(), &tick);
        if (!limited && !ticking) {
            state_->cv.wait(lock);
        } else {
            state_->cv.wait_until(lock, !limited || (ticking && tick < deadline) ? tick : deadline);
        }
    }
}

}  // namespace vexacast::platform
