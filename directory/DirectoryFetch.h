// The channel-directory thread, started once by InitVexaCast when the host asks for it.
//
// Settings: VEXACAST_DIRECTORY_URL, the directory's URL ("/wavorra/proflist.asp" is its path when
// the setting names none); unset, the host is told at once that the table is empty.
#pragma once

#include <cstdint>
#include <string>

#include "directory/HttpClient.h"
#include "platform/Types.h"

namespace vexacast {

// Starts the thread that fetches the directory and posts MSG_CHANNEL_LIST to the host window,
// waiting at most receiveTimeoutMs for each receive. Host's thread.
void StartDirectoryFetch(platform::WindowHandle hostWindow,
                         uint32_t receiveTimeoutMs = HttpClient::kDefaultTimeoutMs);
// Gives a running fetch 40 ms to end, then breaks its blocking calls and leaves it to end by
// itself: from then on it neither writes the table nor posts. Host's thread.
void StopDirectoryFetch();

// The URL to fetch for a setting's value: the value, with the directory's path added when it
// names no path. Empty for an empty value.
std::string DirectoryUrlOf(const std::string& setting);

}  // namespace vexacast
