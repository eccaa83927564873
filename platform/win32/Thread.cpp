#include "platform/Thread.h"

#include <process.h>

#include "platform/win32/Win32.h"

namespace vexacast::platform {
namespace {

// Shared by the handle and the running thread; whichever lets go last frees it.
struct Shared {
    Thread::Routine routine = nullptr;
    void* argument = nullptr;
    HANDLE done = nullptr;  // manual-reset, set once the routine has returned
    HMODULE library = nullptr;  // the reference on the module's library that the thread holds
    LONG references = 2;
};

void Release(Shared* shared)
{
    if (::InterlockedDecrement(&shared->references) == 0) {
        ::CloseHandle(shared->done);
        delete shared;
    }
}

// Each thread holds a reference on the library that holds its code and lets go of it only with
// its very last step, so the library stays mapped while any of its threads runs, also one that
// was detached, or one still running when the host unloads the library without ExitVexaCast. (The
// system's loader lock, held while a library is unloaded, keeps threads from ending, and DirectSound
// waits for a thread of its own to end when it is released: waiting for the engine at that point
// could only time out and unmap code that is still running.)
unsigned __stdcall Entry(void* argument)
{
    auto* shared = static_cast<Shared*>(argument);
    unsigned result = shared->routine(shared->argument);
    win32::EndComponentLibrary();
    HMODULE library = shared->library;
    ::SetEvent(shared->done);
    Release(shared);
    if (library != nullptr) {
        ::FreeLibraryAndExitThread(library, result);
    }
    return result;
}

}  // namespace

struct Thread::State {
    HANDLE thread = nullptr;
    Shared* shared = nullptr;
};

Thread::Thread(std::unique_ptr<State> state, ThreadId id) : state_(std::move(state)), id_(id) {}

std::unique_ptr<Thread> Thread::Start(Routine routine, void* argument)
{
    auto* shared = new Shared;
    shared->routine = routine;
    shared->argument = argument;
    shared->done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (shared->done == nullptr) {
        delete shared;
        return nullptr;
    }
    // Taken here, before the thread runs, so that no unload can come between.
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&Entry), &shared->library);
    unsigned id = 0;
    uintptr_t thread = ::_beginthreadex(nullptr, 0, Entry, shared, 0, &id);
    if (thread == 0) {
        if (shared->library != nullptr) {
            ::FreeLibrary(shared->library);
        }
        ::CloseHandle(shared->done);
        delete shared;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->thread = reinterpret_cast<HANDLE>(thread);
    state->shared = shared;
    return std::unique_ptr<Thread>(new Thread(std::move(state), static_cast<ThreadId>(id)));
}

Thread::~Thread()
{
    Detach();
}

bool Thread::Join(uint32_t timeoutMs)
{
    if (state_->shared == nullptr) {
        return true;
    }
    return ::WaitForSingleObject(state_->shared->done, timeoutMs == kInfinite ? INFINITE : timeoutMs) ==
           WAIT_OBJECT_0;
}

void Thread::Detach()
{
    if (state_->thread != nullptr) {
        ::CloseHandle(state_->thread);
        state_->thread = nullptr;
    }
    if (state_->shared != nullptr) {
        Release(state_->shared);
        state_->shared = nullptr;
    }
}

ThreadId Thread::CurrentId()
{
    return static_cast<ThreadId>(::GetCurrentThreadId());
}

void Thread::SetCurrentPriority(Priority priority)
{
    ::SetThreadPriority(::GetCurrentThread(),
                        priority == Priority::TimeCritical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
}

void SleepMs(uint32_t ms)
{
    ::Sleep(ms);
}

uint64_t NowMs()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency);
}

}  // namespace vexacast::platform
