#include "directory/DirectoryFetch.h"

#include <cstring>
#include <memory>

#include "VexaCast.h"
#include "common/SplitUrl.h"
#include "directory/ChannelList.h"
#include "directory/HttpClient.h"
#include "platform/Lock.h"
#include "platform/Settings.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

constexpr const char* kDirectoryPath = "/wavorra/proflist.asp";
constexpr uint32_t kStopWaitMs = 40;

// Shared by the host's thread and one directory thread; whichever lets go last frees it.
struct FetchJob {
    platform::WindowHandle hostWindow = nullptr;
    std::string url;
    uint32_t timeoutMs = HttpClient::kDefaultTimeoutMs;
    platform::Lock lock;
    bool abandoned = false;        // under lock
    HttpClient* client = nullptr;  // under lock: the thread's own client while it fetches
};

// Lives until the module is unloaded: the host reads it by address, and a thread left running at
// shutdown never finds it freed.
ChannelList channelList;

// Host's thread only. Plain pointers: the unload may stop the fetch after the library's static
// objects have been destroyed.
platform::Thread* directoryThread = nullptr;
std::shared_ptr<FetchJob>* currentJob = nullptr;

void Notify(platform::WindowHandle hostWindow)
{
    platform::PostMessage(hostWindow, MSG_HOST_NOTIFY, MSG_CHANNEL_LIST,
                          reinterpret_cast<platform::LParam>(&channelList));
}

uint32_t DirectoryThread(FetchJob& job)
{
    HttpClient client;
    client.SetReceiveTimeout(job.timeoutMs);
    {
        platform::LockGuard guard(job.lock);
        if (job.abandoned) {
            return 0;
        }
        job.client = &client;
    }
    char* response = client.Get(job.url.c_str());
    // The table is written and the host told under the lock, so that once shutdown has abandoned
    // the fetch nothing of it happens any more.
    platform::LockGuard guard(job.lock);
    job.client = nullptr;
    if (!job.abandoned) {
        FillChannelList(response, &channelList);
        Notify(job.hostWindow);
    }
    return 0;
}

}  // namespace

std::string DirectoryUrlOf(const std::string& setting)
{
    if (setting.empty() || setting.size() > 255) {
        return setting;  // the client refuses it and the host is told the table is empty
    }
    char copy[256];
    std::memcpy(copy, setting.c_str(), setting.size() + 1);
    UrlParts parts;
    if (!SplitUrl(copy, &parts) || parts.path != nullptr) {
        return setting;
    }
    return setting + kDirectoryPath;
}

void StartDirectoryFetch(platform::WindowHandle hostWindow, uint32_t receiveTimeoutMs)
{
    StopDirectoryFetch();
    std::string url = DirectoryUrlOf(platform::GetSetting("VEXACAST_DIRECTORY_URL"));
    if (url.empty()) {
        std::memset(&channelList, 0, sizeof(channelList));
        Notify(hostWindow);
        return;
    }
    auto job = std::make_shared<FetchJob>();
    job->hostWindow = hostWindow;
    job->url = url;
    job->timeoutMs = receiveTimeoutMs;
    directoryThread = platform::Thread::StartSharing(DirectoryThread, job).release();
    if (directoryThread == nullptr) {
        std::memset(&channelList, 0, sizeof(channelList));
        Notify(hostWindow);
        return;
    }
    currentJob = new std::shared_ptr<FetchJob>(std::move(job));
}

void StopDirectoryFetch()
{
    if (directoryThread == nullptr) {
        return;
    }
    if (!directoryThread->Join(kStopWaitMs)) {
        FetchJob& job = **currentJob;
        {
            platform::LockGuard guard(job.lock);
            job.abandoned = true;
            if (job.client != nullptr) {
                job.client->Abort();
            }
        }
        directoryThread->Detach();
    }
    delete directoryThread;
    directoryThread = nullptr;
    delete currentJob;
    currentJob = nullptr;
}

}  // namespace vexacast
