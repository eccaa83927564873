// The hidden window through which every event reaches the host: the module's threads post
// internal messages to it, its procedure runs on the host's thread and forwards each event to
// the host window as MSG_HOST_NOTIFY.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace vexacast::callback {

constexpr const char* kClassName = "PlayerCallBackWindow";

// Registers the class and creates the window as a hidden child of the host window; null when it
// cannot be created. Host's thread.
platform::WindowHandle Create(platform::WindowHandle hostWindow);

// The station name of a response header: the text after "icy-name:" of the first of its first
// forty line-feed-ended lines that starts so (ignoring case), or null. Splits the header in place.
char* FindStationName(char* header);
// The text forwarded for stream metadata: after "StreamTitle=" when it starts so (ignoring
// case), else the whole text.
const char* TitleOf(const char* metadata);

// Forgets the copies kept for the host (at shutdown, once the window is gone).
void ClearForwardedTexts();

}  // namespace vexacast::callback
