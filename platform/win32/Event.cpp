#include "platform/Event.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform {

Event* Event::Create(bool manualReset, bool initiallySet)
{
    HANDLE handle = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    auto* state = new State;
    state->handle = handle;
    return new Event(state);
}

Event::~Event()
{
    ::CloseHandle(state_->handle);
    delete state_;
}

void Event::Set()
{
    ::SetEvent(state_->handle);
}

void Event::Reset()
{
    ::ResetEvent(state_->handle);
}

bool Event::Wait(uint32_t timeoutMs)
{
    return ::WaitForSingleObject(state_->handle, timeoutMs == kInfinite ? INFINITE : timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace vexacast::platform
