// Windows: a procedure reached by posted messages, run when the owning thread dispatches them.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// Where the system's header defines these names as macros (Windows, through VexaCast.h), the
// platform's own functions keep their names.
#undef CreateWindow
#undef PostMessage
#undef DispatchMessage
#undef DefWindowProc

namespace vexacast::platform {

using WindowProc = LParam (*)(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                              void* user);

// Registers (or re-registers) a class name with its procedure.
bool RegisterWindowClass(const char* className, WindowProc proc);
// A hidden window of a registered class, owned by the calling thread; null when the class is not
// registered or the parent is gone.
WindowHandle CreateWindow(const char* className, const char* windowName, WindowHandle parent,
                          void* user);
// Runs kMsgDestroy through the procedure on the calling thread, then does the same for the
// children; messages still queued for any of them are dropped. False when the window is gone.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
bool IsWindowEnabled(WindowHandle window);
void EnableWindow(WindowHandle window, bool enabled);
void ShowWindow(WindowHandle window, bool visible);
bool IsWindowVisible(WindowHandle window);
WindowHandle GetParent(WindowHandle window);
// Lands in the queue of the window's owner thread; false when the window is gone.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Runs the procedure of msg.window on the calling thread; a window that is gone drops it.
LParam DispatchMessage(const Message& msg);
LParam DefWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

}  // namespace vexacast::platform
