#include "platform/MessageQueue.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform {
namespace {

void Copy(const MSG& from, Message* to)
{
    to->window = from.hwnd;
    to->message = from.message;
    to->wParam = from.wParam;
    to->lParam = from.lParam;
}

DWORD Milliseconds(uint32_t timeoutMs)
{
    return timeoutMs == kInfinite ? INFINITE : timeoutMs;
}

}  // namespace

bool PostThreadMessage(ThreadId thread, uint32_t message, WParam wParam, LParam lParam)
{
    return thread != 0 && ::PostThreadMessageA(thread, message, wParam, lParam) != FALSE;
}

void PostQuitMessage(int exitCode)
{
    ::PostQuitMessage(exitCode);
}

bool PeekMessage(Message* out, uint32_t minMessage, uint32_t maxMessage, bool remove)
{
    MSG msg;
    if (!::PeekMessageA(&msg, nullptr, minMessage, maxMessage, remove ? PM_REMOVE : PM_NOREMOVE)) {
        return false;
    }
    if (out != nullptr) {
        Copy(msg, out);
    }
    return true;
}

bool GetMessage(Message* out)
{
    MSG msg;
    BOOL result = ::GetMessageA(&msg, nullptr, 0, 0);
    if (result == -1) {
        *out = Message{nullptr, kMsgQuit, 0, 0};
        return false;
    }
    Copy(msg, out);
    return result != 0;
}

// The system's own "new input since the queue was last looked at" semantics: a message already
// seen by a peek does not end the wait again.
WaitResult WaitForEventOrMessage(Event* event, uint32_t timeoutMs)
{
    if (event == nullptr) {
        return WaitResult::Event;
    }
    HANDLE handle = event->state()->handle;
    DWORD result = ::MsgWaitForMultipleObjects(1, &handle, FALSE, Milliseconds(timeoutMs), QS_ALLPOSTMESSAGE);
    if (result == WAIT_OBJECT_0) {
        return WaitResult::Event;
    }
    if (result == WAIT_OBJECT_0 + 1) {
        return WaitResult::Message;
    }
    return WaitResult::Timeout;
}

bool WaitForMessage(uint32_t timeoutMs)
{
    return ::MsgWaitForMultipleObjectsEx(0, nullptr, Milliseconds(timeoutMs), QS_ALLPOSTMESSAGE,
                                         MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

}  // namespace vexacast::platform
