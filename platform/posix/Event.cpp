#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/posix/Sync.h"

namespace platform {

struct Event::State {
    bool manualReset = false;
    bool set = false;
    std::condition_variable cv;
    std::vector<std::condition_variable*> waiters;  // combined waits of message queues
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

}  // namespace posix

Event* Event::Create(bool manualReset, bool initiallySet)
{
    auto* state = new State;
    state->manualReset = manualReset;
    state->set = initiallySet;
    return new Event(state);
}

Event::~Event()
{
    delete state_;
}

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
    auto ready = [this] { return state_->set; };
    if (timeoutMs == kInfinite) {
        state_->cv.wait(lock, ready);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    posix::ConsumeEventLocked(state_);
    return true;
}

}  // namespace platform
