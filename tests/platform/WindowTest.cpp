#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/Window.h"

using namespace vexacast;

using namespace platform;

namespace {

std::vector<std::string> journal;

LParam Recording(WindowHandle window, uint32_t message, WParam wParam, LParam, void* user)
{
    const char* name = static_cast<const char*>(user);
    if (message == kMsgDestroy) {
        journal.push_back(std::string("destroy ") + name + (IsWindow(window) ? " alive" : " gone"));
    } else {
        journal.push_back(std::string(name) + " " + std::to_string(message) + " " + std::to_string(wParam));
    }
    return 0;
}

void DispatchAll()
{
    Message msg;
    while (PeekMessage(&msg, 0, 0, true)) {
        if (msg.window != nullptr) {
            DispatchMessage(msg);
        }
    }
}

}  // namespace

TEST(Window, PostedMessagesRunOnlyWhenDispatched)
{
    journal.clear();
    ASSERT_TRUE(RegisterWindowClass("TestWindow", Recording));
    WindowHandle w = CreateWindow("TestWindow", "w", nullptr, const_cast<char*>("w"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(PostMessage(w, kMsgUser, 1, 0));
    EXPECT_TRUE(journal.empty());
    DispatchAll();
    EXPECT_EQ(journal, std::vector<std::string>{"w 1024 1"});
    EnableWindow(w, false);
    EXPECT_FALSE(IsWindowEnabled(w));
    DestroyWindow(w);
}

TEST(Window, DestroyRunsDestroyForChildrenAndDropsQueuedMessages)
{
    journal.clear();
    RegisterWindowClass("TestWindow", Recording);
    WindowHandle parent = CreateWindow("TestWindow", "p", nullptr, const_cast<char*>("parent"));
    WindowHandle child = CreateWindow("TestWindow", "c", parent, const_cast<char*>("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    PostMessage(parent, kMsgUser, 1, 0);
    PostMessage(child, kMsgUser, 2, 0);
    PostThreadMessage(Thread::CurrentId(), kMsgUser + 1, 3, 0);  // not for the windows: stays

    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(journal, (std::vector<std::string>{"destroy parent alive", "destroy child alive"}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));

    Message msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, true));
    EXPECT_EQ(msg.message, kMsgUser + 1);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, true)) << "messages for the destroyed windows are dropped";

    EXPECT_FALSE(PostMessage(child, kMsgUser, 0, 0)) << "posting to a destroyed window fails";
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(CreateWindow("TestWindow", "x", parent, nullptr), nullptr) << "parent is gone";
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", nullptr, nullptr), nullptr);
}
