#include "platform/Lock.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform {

struct Lock::State {
    CRITICAL_SECTION section;
};

Lock::Lock() : state_(std::make_unique<State>())
{
    ::InitializeCriticalSection(&state_->section);
}

Lock::~Lock()
{
    ::DeleteCriticalSection(&state_->section);
}

void Lock::Enter()
{
    ::EnterCriticalSection(&state_->section);
}

void Lock::Leave()
{
    ::LeaveCriticalSection(&state_->section);
}

}  // namespace vexacast::platform
