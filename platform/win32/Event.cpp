#include "platform/Event.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform {

Event::Event(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<Event> Event::Create(bool manualReset, bool initiallySet)
{
    HANDLE handle = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->handle = handle;
    return std::unique_ptr<Event>(new Event(std::move(state)));
}

Event::~Event()
{
    ::CloseHandle(state_->handle);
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
