// Windows of the system's own window manager. Every class registered here has one window
// procedure, which hands each message to the procedure the module gave for the class, with the
// window's user pointer.
#include "platform/Window.h"

#include <map>
#include <string>

#include "platform/Lock.h"
#include "platform/win32/Win32.h"

namespace vexacast::platform {
namespace {

struct WindowRecord {
    WindowProc proc = nullptr;
    void* user = nullptr;
};

Lock& ClassLock()
{
    static auto* lock = new Lock;  // never destroyed: used until the process ends
    return *lock;
}

std::map<std::string, WindowProc>& Classes()
{
    static auto* classes = new std::map<std::string, WindowProc>;
    return *classes;
}

WindowProc FindClass(const char* className)
{
    LockGuard guard(ClassLock());
    auto found = Classes().find(className);
    return found != Classes().end() ? found->second : nullptr;
}

LRESULT CALLBACK Trampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive while the window is being created, before it has its record, and
    // after the record has gone, are the system's own.
    auto* record = reinterpret_cast<WindowRecord*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && record != nullptr) {
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete record;
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    if (record == nullptr) {
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    return record->proc(window, message, wParam, lParam, record->user);
}

}  // namespace

bool RegisterWindowClass(const char* className, WindowProc proc)
{
    if (className == nullptr || proc == nullptr) {
        return false;
    }
    HINSTANCE instance = win32::ModuleInstance();
    {
        LockGuard guard(ClassLock());
        Classes()[className] = proc;
    }
    // A class left behind by an earlier load of the library at the same address would carry a
    // stale procedure; unregistering fails harmlessly while windows of the class still exist.
    ::UnregisterClassA(className, instance);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Trampoline;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    return ::RegisterClassA(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

WindowHandle CreateWindow(const char* className, const char* windowName, WindowHandle parent, void* user)
{
    WindowProc proc = className != nullptr ? FindClass(className) : nullptr;
    if (proc == nullptr || (parent != nullptr && !::IsWindow(parent))) {
        return nullptr;
    }
    DWORD style = parent != nullptr ? WS_CHILD : WS_POPUP;
    HWND window = ::CreateWindowExA(0, className, windowName, style, 0, 0, 0, 0, parent, nullptr,
                                    win32::ModuleInstance(), nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    auto* record = new WindowRecord{proc, user};
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return window;
}

bool DestroyWindow(WindowHandle window)
{
    return ::DestroyWindow(window) != FALSE;
}

bool IsWindow(WindowHandle window)
{
    return window != nullptr && ::IsWindow(window) != FALSE;
}

bool IsWindowEnabled(WindowHandle window)
{
    return window != nullptr && ::IsWindowEnabled(window) != FALSE;
}

void EnableWindow(WindowHandle window, bool enabled)
{
    ::EnableWindow(window, enabled ? TRUE : FALSE);
}

void ShowWindow(WindowHandle window, bool visible)
{
    ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

bool IsWindowVisible(WindowHandle window)
{
    return window != nullptr && ::IsWindowVisible(window) != FALSE;
}

WindowHandle GetParent(WindowHandle window)
{
    // The system's GetParent answers the owner for a top-level window; only a child has a parent.
    if (window == nullptr || (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0) {
        return nullptr;
    }
    return ::GetParent(window);
}

bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam)
{
    return window != nullptr && ::PostMessageA(window, message, wParam, lParam) != FALSE;
}

LParam DispatchMessage(const Message& msg)
{
    MSG system{};
    system.hwnd = msg.window;
    system.message = msg.message;
    system.wParam = msg.wParam;
    system.lParam = msg.lParam;
    system.time = ::GetMessageTime();
    return ::DispatchMessageA(&system);
}

LParam DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam)
{
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace vexacast::platform
