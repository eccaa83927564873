#include "platform/Window.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Thread.h"
#include "platform/posix/QueueRegistry.h"
#include "platform/posix/Sync.h"

namespace vexacast::platform {
namespace {

struct WindowRecord {
    WindowProc proc = nullptr;
    void* user = nullptr;
    ThreadId owner = 0;
    uintptr_t parent = 0;
    bool enabled = true;
    bool visible = false;
};

// Handles are numbers that are never reused, so a stale handle finds nothing.
struct Windows {
    std::unordered_map<std::string, WindowProc> classes;
    std::unordered_map<uintptr_t, WindowRecord> records;
    uintptr_t nextId = 1;
};

Windows& State()
{
    static auto* windows = new Windows;
    return *windows;
}

uintptr_t Key(WindowHandle window)
{
    return reinterpret_cast<uintptr_t>(window);
}

WindowHandle Handle(uintptr_t key)
{
    return reinterpret_cast<WindowHandle>(key);
}

WindowRecord* FindLocked(WindowHandle window)
{
    auto& records = State().records;
    auto found = records.find(Key(window));
    return found != records.end() ? &found->second : nullptr;
}

// The window and its descendants, parents before their children.
void CollectLocked(uintptr_t key, std::vector<uintptr_t>& out)
{
    out.push_back(key);
    for (auto& [child, record] : State().records) {
        if (record.parent == key) {
            CollectLocked(child, out);
        }
    }
}

}  // namespace

bool RegisterWindowClass(const char* className, WindowProc proc)
{
    if (className == nullptr || proc == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    State().classes[className] = proc;
    return true;
}

WindowHandle CreateWindow(const char* className, const char* /*windowName*/, WindowHandle parent,
                          void* user)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    auto& state = State();
    auto found = className != nullptr ? state.classes.find(className) : state.classes.end();
    if (found == state.classes.end()) {
        return nullptr;
    }
    if (parent != nullptr && FindLocked(parent) == nullptr) {
        return nullptr;
    }
    posix::CurrentQueueLocked();  // the owner can receive from now on
    WindowRecord record;
    record.proc = found->second;
    record.user = user;
    record.owner = Thread::CurrentId();
    record.parent = Key(parent);
    uintptr_t key = state.nextId++;
    state.records.emplace(key, record);
    return Handle(key);
}

bool DestroyWindow(WindowHandle window)
{
    std::vector<uintptr_t> doomed;
    {
        std::lock_guard<std::mutex> guard(posix::SyncMutex());
        if (FindLocked(window) == nullptr) {
            return false;
        }
        CollectLocked(Key(window), doomed);
    }
    // Each window still exists while its procedure handles the destroy message.
    for (uintptr_t key : doomed) {
        WindowProc proc = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> guard(posix::SyncMutex());
            if (WindowRecord* record = FindLocked(Handle(key))) {
                proc = record->proc;
                user = record->user;
            }
        }
        if (proc != nullptr) {
            proc(Handle(key), kMsgDestroy, 0, 0, user);
        }
    }
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    for (uintptr_t key : doomed) {
        auto& records = State().records;
        auto found = records.find(key);
        if (found == records.end()) {
            continue;
        }
        if (posix::Queue* queue = posix::FindQueueLocked(found->second.owner)) {
            auto& messages = queue->messages;
            messages.erase(std::remove_if(messages.begin(), messages.end(),
                                          [key](const Message& m) { return Key(m.window) == key; }),
                           messages.end());
        }
        records.erase(found);
    }
    return true;
}

bool IsWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    return FindLocked(window) != nullptr;
}

bool IsWindowEnabled(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    WindowRecord* record = FindLocked(window);
    return record != nullptr && record->enabled;
}

void EnableWindow(WindowHandle window, bool enabled)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    if (WindowRecord* record = FindLocked(window)) {
        record->enabled = enabled;
    }
}

void ShowWindow(WindowHandle window, bool visible)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    if (WindowRecord* record = FindLocked(window)) {
        record->visible = visible;
    }
}

bool IsWindowVisible(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    WindowRecord* record = FindLocked(window);
    return record != nullptr && record->visible;
}

WindowHandle GetParent(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    WindowRecord* record = FindLocked(window);
    return record != nullptr ? Handle(record->parent) : nullptr;
}

bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam)
{
    std::lock_guard<std::mutex> guard(posix::SyncMutex());
    WindowRecord* record = FindLocked(window);
    if (record == nullptr) {
        return false;
    }
    posix::Queue* queue = posix::FindQueueLocked(record->owner);
    if (queue == nullptr) {
        return false;
    }
    posix::PushLocked(*queue, Message{window, message, wParam, lParam});
    return true;
}

LParam DispatchMessage(const Message& msg)
{
    WindowProc proc = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> guard(posix::SyncMutex());
        if (WindowRecord* record = FindLocked(msg.window)) {
            proc = record->proc;
            user = record->user;
        }
    }
    return proc != nullptr ? proc(msg.window, msg.message, msg.wParam, msg.lParam, user) : 0;
}

LParam DefWindowProc(WindowHandle, uint32_t, WParam, LParam)
{
    return 0;
}

}  // namespace vexacast::platform
