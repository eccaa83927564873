// The channel-directory thread, started once by InitVexaCast when the host asks for it.
#pragma once

#include "platform/Types.h"

// Starts the thread that fetches the directory and posts MSG_CHANNEL_LIST to the host window.
void StartDirectoryFetch(platform::WindowHandle hostWindow);
// Gives a running fetch a moment to end, then breaks its blocking calls and leaves it to end by
// itself; it touches nothing that shutdown frees.
void StopDirectoryFetch();
