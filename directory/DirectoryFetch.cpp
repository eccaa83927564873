#include "directory/DirectoryFetch.h"

#include "VexaCast.h"
#include "platform/Window.h"

namespace {
ChannelList g_channelList;
}  // namespace

// Until the directory client exists, the host learns at once that no table is available.
void StartDirectoryFetch(platform::WindowHandle hostWindow)
{
    g_channelList.count = 0;
    platform::PostMessage(hostWindow, MSG_HOST_NOTIFY, MSG_CHANNEL_LIST,
                          reinterpret_cast<platform::LParam>(&g_channelList));
}

void StopDirectoryFetch() {}
