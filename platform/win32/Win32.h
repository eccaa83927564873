// What the Win32 backend's files share. Only platform/win32 includes this.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "platform/Event.h"

namespace vexacast::platform {

struct Event::State {
    HANDLE handle = nullptr;
    UINT timerId = 0;  // the multimedia timer that sets this event, if one runs
};

namespace win32 {

// The module's own instance: the DLL's, stored by its entry point; the executable's otherwise.
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// The component library is initialised on the thread that first opens the sound device (the
// engine thread) and uninitialised by that thread when its routine has returned.
void BeginComponentLibrary();
void EndComponentLibrary();

}  // namespace win32
}  // namespace vexacast::platform
