// The host kit: a host window and a message loop for hosts on systems without our window system,
// and the state of the recording that only a host can report.
#include <cstdint>

#include "VexaCast.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/posix/SoundRecording.h"

namespace vexacast {

namespace {

constexpr const char* kHostClass = "VexaCastHostWindow";

struct HostWindow {
    VcWindowProc proc;
    void* user;
};

platform::LParam HostTrampoline(platform::WindowHandle window, uint32_t message,
                                platform::WParam wParam, platform::LParam lParam, void* user)
{
    auto* host = static_cast<HostWindow*>(user);
    platform::LParam result = host->proc(window, message, wParam, lParam, host->user);
    if (message == platform::kMsgDestroy) {
        delete host;
    }
    return result;
}

}  // namespace

}  // namespace vexacast

using namespace vexacast;

extern "C" {

VEXACAST_API VcWindow VcCreateHostWindow(VcWindowProc proc, void* user)
{
    if (proc == nullptr) {
        return nullptr;
    }
    platform::RegisterWindowClass(kHostClass, HostTrampoline);
    auto* host = new HostWindow{proc, user};
    VcWindow window = platform::CreateWindow(kHostClass, kHostClass, nullptr, host);
    if (window == nullptr) {
        delete host;
    }
    return window;
}

VEXACAST_API void VcEnableHostWindow(VcWindow window, int enabled)
{
    platform::EnableWindow(window, enabled != 0);
}

VEXACAST_API void VcDestroyHostWindow(VcWindow window)
{
    platform::DestroyWindow(window);
}

VEXACAST_API int VcRunMessages(unsigned int timeoutMs, int* quitCode)
{
    platform::WaitForMessage(timeoutMs);
    platform::Message msg;
    while (platform::PeekMessage(&msg, 0, 0, true)) {
        if (msg.message == platform::kMsgQuit) {
            if (quitCode != nullptr) {
                *quitCode = static_cast<int>(msg.wParam);
            }
            return 1;
        }
        if (msg.window != nullptr) {
            platform::DispatchMessage(msg);
        }
    }
    return 0;
}

VEXACAST_API void VcPostQuit(int exitCode)
{
    platform::PostQuitMessage(exitCode);
}

VEXACAST_API int VcRecordError(void)
{
    return platform::posix::SoundRecording::Error();
}

}  // extern "C"
