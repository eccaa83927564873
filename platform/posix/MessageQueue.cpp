#include "platform/MessageQueue.h"

#include <chrono>
#include <unordered_map>

#include "platform/Thread.h"
#include "platform/posix/QueueRegistry.h"
#include "platform/posix/Sync.h"

namespace vexacast::platform {
namespace posix {
namespace {

std::unordered_map<ThreadId, std::shared_ptr<Queue>>& Registry()
{
    static auto* registry = new std::unordered_map<ThreadId, std::shared_ptr<Queue>>;
    return *registry;
}

// Retires the queue of a thread that ends without saying so (threads not started by us).
struct QueueOwner {
    bool registered = false;
    ~QueueOwner()
    {
        if (registered) {
            RetireCurrentQueue();
        }
    }
};
thread_local QueueOwner tlsOwner;

bool InRange(uint32_t message, uint32_t minMessage, uint32_t maxMessage)
{
    return (minMessage == 0 && maxMessage == 0) || (message >= minMessage && message <= maxMessage);
}

}  // namespace

Queue& CurrentQueueLocked()
{
    ThreadId self = Thread::CurrentId();
    auto& registry = Registry();
    auto found = registry.find(self);
    if (found != registry.end()) {
        return *found->second;
    }
    auto queue = std::make_shared<Queue>();
    queue->owner = self;
    registry.emplace(self, queue);
    tlsOwner.registered = true;
    return *queue;
}

Queue* FindQueueLocked(ThreadId thread)
{
    auto& registry = Registry();
    auto found = registry.find(thread);
    return found != registry.end() ? found->second.get() : nullptr;
}

void PushLocked(Queue& queue, const Message& message)
{
    queue.messages.push_back(message);
    queue.postedSinceLook = true;
    queue.cv.notify_all();
}

void RetireCurrentQueue()
{
    std::lock_guard<std::mutex> guard(SyncMutex());
    Registry().erase(Thread::CurrentId());
    tlsOwner.registered = false;
}

}  // namespace posix

bool PostThreadMessage(ThreadId thread, uint32_t message, WParam wParam, LParam lParam)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    posix::Queue* queue = posix::FindQueueLocked(thread);
    if (queue == nullptr) {
        return false;
    }
    posix::PushLocked(*queue, Message{nullptr, message, wParam, lParam});
    return true;
}

void PostQuitMessage(int exitCode)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    posix::PushLocked(posix::CurrentQueueLocked(),
                      Message{nullptr, kMsgQuit, static_cast<WParam>(exitCode), 0});
}

bool PeekMessage(Message* out, uint32_t minMessage, uint32_t maxMessage, bool remove)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    posix::Queue& queue = posix::CurrentQueueLocked();
    queue.postedSinceLook = false;
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (posix::InRange(it->message, minMessage, maxMessage)) {
            if (out != nullptr) {
                *out = *it;
            }
            if (remove) {
                queue.messages.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool GetMessage(Message* out)
{
    std::unique_lock<std::mutex> lock(posix::SyncMutex());
    posix::Queue& queue = posix::CurrentQueueLocked();
    queue.cv.wait(lock, [&queue] { return !queue.messages.empty(); });
    queue.postedSinceLook = false;
    *out = queue.messages.front();
    queue.messages.pop_front();
    return out->message != kMsgQuit;
}

WaitResult WaitForEventOrMessage(Event* event, uint32_t timeoutMs)
{
    if (event == nullptr) {
        return WaitResult::Event;
    }
    std::unique_lock<std::mutex> lock(posix::SyncMutex());
    posix::Queue& queue = posix::CurrentQueueLocked();
    void* eventState = event->state();
    const bool limited = timeoutMs != kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    posix::AddEventWaiterLocked(eventState, &queue.cv);
    WaitResult result = WaitResult::Timeout;
    for (;;) {
        if (posix::ConsumeEventLocked(eventState)) {
            result = WaitResult::Event;
            break;
        }
        if (queue.postedSinceLook) {
            result = WaitResult::Message;
            break;
        }
        if (limited && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::chrono::steady_clock::time_point tick;
        bool ticking = posix::NextTickLocked(eventState, &tick);
        if (!limited && !ticking) {
            queue.cv.wait(lock);
        } else {
            queue.cv.wait_until(lock, !limited || (ticking && tick < deadline) ? tick : deadline);
        }
    }
    queue.postedSinceLook = false;
    posix::RemoveEventWaiterLocked(eventState, &queue.cv);
    return result;
}

bool WaitForMessage(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(posix::SyncMutex());
    posix::Queue& queue = posix::CurrentQueueLocked();
    auto ready = [&queue] { return !queue.messages.empty(); };
    if (timeoutMs == kInfinite) {
        queue.cv.wait(lock, ready);
        return true;
    }
    return queue.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace vexacast::platform
