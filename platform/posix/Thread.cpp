#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Event.h"
#include "platform/posix/LibraryHold.h"
#include "platform/posix/QueueRegistry.h"

namespace vexacast::platform {
namespace {

std::atomic<ThreadId> nextId{1};
thread_local ThreadId tlsId = 0;

// Shared by the handle and the running thread, so either may go first.
struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

}  // namespace

struct Thread::State {
    std::shared_ptr<Shared> shared;
};

Thread::Thread(std::unique_ptr<State> state, ThreadId id) : state_(std::move(state)), id_(id) {}

std::unique_ptr<Thread> Thread::Start(Routine routine, void* argument)
{
    auto shared = std::make_shared<Shared>();
    ThreadId id = nextId.fetch_add(1);
    try {
        shared->thread = std::thread([shared, routine, argument, id] {
            posix::HoldLibraryWhileThreadLives();
            tlsId = id;
            routine(argument);
            posix::RetireCurrentQueue();
            std::lock_guard<std::mutex> guard(shared->mutex);
            shared->done = true;
            shared->cv.notify_all();
        });
    } catch (...) {
        return nullptr;
    }
    return std::unique_ptr<Thread>(new Thread(std::make_unique<State>(State{shared}), id));
}

Thread::~Thread()
{
    auto& shared = state_->shared;
    if (shared->thread.joinable()) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (shared->done) {
            lock.unlock();
            shared->thread.join();
        } else {
            lock.unlock();
            shared->thread.detach();
        }
    }
}

bool Thread::Join(uint32_t timeoutMs)
{
    auto& shared = state_->shared;
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        auto done = [&shared] { return shared->done; };
        if (timeoutMs == kInfinite) {
            shared->cv.wait(lock, done);
        } else if (!shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
            return false;
        }
    }
    if (shared->thread.joinable()) {
        shared->thread.join();
    }
    return true;
}

void Thread::Detach()
{
    auto& shared = state_->shared;
    if (shared->thread.joinable()) {
        shared->thread.detach();
    }
}

ThreadId Thread::CurrentId()
{
    if (tlsId == 0) {
        tlsId = nextId.fetch_add(1);
    }
    return tlsId;
}

void Thread::SetCurrentPriority(Priority priority)
{
    // A niceness of the calling thread only; unprivileged processes may be refused a raise.
    int nice = priority == Priority::TimeCritical ? -10 : 0;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

void SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace vexacast::platform
