#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimer.h"
#include "platform/Thread.h"
#include "platform/Window.h"

using namespace vexacast;

using namespace platform;

namespace {

struct Receiver {
    std::unique_ptr<Event> ready = Event::Create(true, false);
    std::unique_ptr<Event> go = Event::Create(true, false);
    std::atomic<ThreadId> id{0};
    std::vector<Message> got;
    size_t expected = 0;

    static uint32_t Main(void* self)
    {
        auto* r = static_cast<Receiver*>(self);
        PeekMessage(nullptr, 0, 0, false);  // creates the queue
        r->id = Thread::CurrentId();
        r->ready->Set();
        r->go->Wait(kInfinite);
        Message msg;
        while (r->got.size() < r->expected && GetMessage(&msg)) {
            r->got.push_back(msg);
        }
        return 0;
    }
};

struct Poster {
    ThreadId target;
    uint32_t message;
    int count;
    static uint32_t Main(void* self)
    {
        auto* p = static_cast<Poster*>(self);
        for (int i = 0; i < p->count; ++i) {
            PostThreadMessage(p->target, p->message, static_cast<WParam>(i), 0);
        }
        return 0;
    }
};

}  // namespace

TEST(MessageQueue, KeepsOrderPerPosterUnderSeveralPosters)
{
    constexpr int kPosters = 4;
    constexpr int kEach = 2000;
    Receiver receiver;
    receiver.expected = kPosters * kEach;
    std::unique_ptr<Thread> thread = Thread::Start(Receiver::Main, &receiver);
    ASSERT_NE(thread, nullptr);
    receiver.ready->Wait(kInfinite);

    std::vector<Poster> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.push_back(Poster{receiver.id, kMsgUser + 1 + static_cast<uint32_t>(p), kEach});
    }
    std::vector<std::unique_ptr<Thread>> threads;
    for (auto& poster : posters) {
        threads.push_back(Thread::Start(Poster::Main, &poster));
    }
    receiver.go->Set();
    for (auto& t : threads) {
        EXPECT_TRUE(t->Join(kInfinite));
    }
    ASSERT_TRUE(thread->Join(kInfinite));

    ASSERT_EQ(receiver.got.size(), static_cast<size_t>(kPosters * kEach));
    std::vector<WParam> next(kPosters, 0);
    for (const Message& msg : receiver.got) {
        size_t poster = msg.message - kMsgUser - 1;
        ASSERT_LT(poster, static_cast<size_t>(kPosters));
        EXPECT_EQ(msg.wParam, next[poster]) << "poster " << poster;
        next[poster] = msg.wParam + 1;
    }
}

TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessageAndFiltersByRange)
{
    PeekMessage(nullptr, 0, 0, false);  // a thread receives once it has a queue
    PostThreadMessage(Thread::CurrentId(), kMsgUser + 5, 1, 2);
    PostThreadMessage(Thread::CurrentId(), kMsgUser + 7, 3, 4);
    Message msg;
    ASSERT_TRUE(PeekMessage(&msg, kMsgUser + 7, kMsgUser + 7, false));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessage(&msg, kMsgUser + 7, kMsgUser + 7, false));  // still there
    EXPECT_FALSE(PeekMessage(&msg, kMsgUser + 9, kMsgUser + 9, false));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, true));
    EXPECT_EQ(msg.message, kMsgUser + 5);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, true));
    EXPECT_EQ(msg.message, kMsgUser + 7);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, true));
}

namespace {
struct DelayedPost {
    ThreadId target;
    Event* event;
    uint32_t delayMs;
    static uint32_t Main(void* self)
    {
        auto* d = static_cast<DelayedPost*>(self);
        SleepMs(d->delayMs);
        if (d->event != nullptr) {
            d->event->Set();
        } else {
            PostThreadMessage(d->target, kMsgUser, 0, 0);
        }
        return 0;
    }
};
}  // namespace

// The combined wait tells which of its three ends it met.
TEST(MessageQueue, CombinedWaitReportsEventMessageOrTimeout)
{
    std::unique_ptr<Event> owned = Event::Create(false, false);
    Event* event = owned.get();
    Message drain;
    while (PeekMessage(&drain, 0, 0, true)) {
    }

    EXPECT_EQ(WaitForEventOrMessage(event, 20), WaitResult::Timeout);

    DelayedPost setter{0, event, 30};
    std::unique_ptr<Thread> t1 = Thread::Start(DelayedPost::Main, &setter);
    EXPECT_EQ(WaitForEventOrMessage(event, kInfinite), WaitResult::Event);
    t1->Join(kInfinite);
    EXPECT_EQ(WaitForEventOrMessage(event, 10), WaitResult::Timeout) << "auto-reset consumed";

    DelayedPost poster{Thread::CurrentId(), nullptr, 30};
    std::unique_ptr<Thread> t2 = Thread::Start(DelayedPost::Main, &poster);
    EXPECT_EQ(WaitForEventOrMessage(event, kInfinite), WaitResult::Message);
    t2->Join(kInfinite);
    // The message is still queued but no longer new since the last look.
    EXPECT_EQ(WaitForEventOrMessage(event, 10), WaitResult::Timeout);
    ASSERT_TRUE(PeekMessage(&drain, 0, 0, true));

    EXPECT_EQ(WaitForEventOrMessage(nullptr, 1000), WaitResult::Event) << "missing event counts as set";
}

TEST(MessageQueue, PostingToAnEndedThreadFails)
{
    struct Noop {
        static uint32_t Main(void*)
        {
            PeekMessage(nullptr, 0, 0, false);
            return 0;
        }
    };
    std::unique_ptr<Thread> thread = Thread::Start(Noop::Main, nullptr);
    ThreadId id = thread->Id();
    ASSERT_TRUE(thread->Join(kInfinite));
    EXPECT_FALSE(PostThreadMessage(id, kMsgUser, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0, kMsgUser, 0, 0));
}

TEST(Thread, JoinTimesOutOnARunningThreadAndDetachLetsItFinish)
{
    static Event* release = Event::Create(true, false).release();  // the detached thread may outlive the test
    struct Blocked {
        static uint32_t Main(void*)
        {
            release->Wait(kInfinite);
            return 0;
        }
    };
    std::unique_ptr<Thread> thread = Thread::Start(Blocked::Main, nullptr);
    EXPECT_FALSE(thread->Join(20));
    thread->Detach();
    release->Set();
}

TEST(PeriodicTimer, TicksSetTheEventUntilStopped)
{
    std::unique_ptr<Event> owned = Event::Create(false, false);
    Event* event = owned.get();
    std::unique_ptr<PeriodicTimer> timer = PeriodicTimer::Start(5, event);
    ASSERT_NE(timer, nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(event->Wait(kInfinite));
    }
    EXPECT_EQ(WaitForEventOrMessage(event, kInfinite), WaitResult::Event) << "ticks end a combined wait";
    // Several ticks pass while nobody waits: they collapse into one. A thread that runs late can
    // let a fresh tick fall due between the two looks, so some attempt must see one alone; ticks
    // counted instead of collapsed would never leave the event clear after one take.
    bool collapsed = false;
    for (int attempt = 0; attempt < 50 && !collapsed; ++attempt) {
        SleepMs(30);
        EXPECT_TRUE(event->Wait(kInfinite));
        collapsed = !event->Wait(0);
    }
    EXPECT_TRUE(collapsed);
    timer.reset();
    event->Reset();
    EXPECT_FALSE(event->Wait(30)) << "no tick after the timer stopped";
}
