// Handles and message types shared by every primitive of the platform layer.
#pragma once

#include <cstdint>

#include "VexaCast.h"

namespace vexacast::platform {

using WindowHandle = VcWindow;   // null means no window
using ThreadId = uint32_t;       // 0 means no thread
using WParam = VcWParam;
using LParam = VcLParam;

// Message values the platform itself uses.
constexpr uint32_t kMsgDestroy = 0x0002;  // run through the procedure when a window is destroyed
constexpr uint32_t kMsgQuit = 0x0012;     // wParam: exit code
constexpr uint32_t kMsgUser = 0x0400;     // first value free for the module

struct Message {
    WindowHandle window = nullptr;  // null for a thread message
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

}  // namespace vexacast::platform
