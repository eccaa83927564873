// The channel directory as a host sees it: through the public header and the shared library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopbackServer.h"
#include "VexaCast.h"
#include "support/TestHost.h"

namespace {

const std::string kDirectory =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n[list]\r\n"
    "Jazz FM\tJazz\thttp://jazz.example:8000\t128\tSmooth all day\r\n"
    "0\r\n"
    "Talk\tNews\thttp://talk.example\t64\t\r\n";

const ChannelList* Table(const TestHost& host)
{
    for (const Notification& note : host.Notifications()) {
        if (note.code == MSG_CHANNEL_LIST) {
            return reinterpret_cast<const ChannelList*>(note.data);
        }
    }
    return nullptr;
}

bool Arrived(TestHost& host, unsigned int timeoutMs)
{
    return host.RunUntil([&] { return host.Count(MSG_CHANNEL_LIST) > 0; }, timeoutMs);
}

// The directory setting of one test, removed at its end.
struct DirectorySetting {
    explicit DirectorySetting(const std::string& url)
    {
        setenv("VEXACAST_DIRECTORY_URL", url.c_str(), 1);
    }
    ~DirectorySetting() { unsetenv("VEXACAST_DIRECTORY_URL"); }
};

}  // namespace

TEST(Directory, InitDeliversTheTable)
{
    LoopbackServer server(LoopbackServer::Mode::Answer, kDirectory);
    DirectorySetting setting(server.Url());  // no path: the directory's own is used
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 1, 0, "", ""), 1);
    ASSERT_TRUE(Arrived(host, 10000));
    const ChannelList* list = Table(host);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->records[0].column1Text, "Jazz FM");
    EXPECT_STREQ(list->records[0].column2Text, "Jazz");
    EXPECT_STREQ(list->records[0].column3Text, "http://jazz.example:8000");
    EXPECT_EQ(list->records[0].column4Value, 128);
    EXPECT_STREQ(list->records[0].column5Text, "Smooth all day");
    EXPECT_STREQ(list->records[1].column1Text, "Talk");
    EXPECT_EQ(list->records[1].column4Value, 64);
    EXPECT_STREQ(list->records[1].column5Text, "\r");  // the last line keeps its carriage return
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /wavorra/proflist.asp HTTP/1.0\r\n", 0), 0u);
    ExitVexaCast();
    host.RunFor(100);
    EXPECT_EQ(host.Count(MSG_CHANNEL_LIST), 1);
    EXPECT_EQ(Table(host)->count, 2) << "the table outlives ExitVexaCast";
}

TEST(Directory, WithoutTheFlagNothingIsFetched)
{
    LoopbackServer server(LoopbackServer::Mode::Answer, kDirectory);
    DirectorySetting setting(server.Url());
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    host.RunFor(200);
    ExitVexaCast();
    EXPECT_EQ(host.Count(MSG_CHANNEL_LIST), 0);
    EXPECT_EQ(server.Connections(), 0);
}

TEST(Directory, ExitDoesNotWaitForAStalledServer)
{
    // Whether the fetch is still connecting or already waiting for the answer, ExitVexaCast
    // returns, the connection is broken instead of waiting out the 90 s time-out, and the
    // abandoned fetch tells the host nothing.
    for (bool waitForRequest : {false, true}) {
        SCOPED_TRACE(waitForRequest ? "waiting for the answer" : "right after InitVexaCast");
        LoopbackServer server(LoopbackServer::Mode::Stall);
        DirectorySetting setting(server.Url("/wavorra/proflist.asp"));
        TestHost host;
        ASSERT_EQ(InitVexaCast(host.window(), 1, 0, "", ""), 1);
        if (waitForRequest) {
            ASSERT_TRUE(server.WaitForRequests(1, 10000));
        }
        ExitVexaCast();
        if (waitForRequest || server.Connections() > 0) {
            EXPECT_TRUE(server.WaitForClientGone(10000));
        }
        host.RunFor(200);
        EXPECT_EQ(host.Count(MSG_CHANNEL_LIST), 0);
    }

    // A new start fetches afresh, untouched by the abandoned one.
    LoopbackServer server(LoopbackServer::Mode::Answer, kDirectory);
    DirectorySetting setting(server.Url());
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 1, 0, "", ""), 1);
    ASSERT_TRUE(Arrived(host, 10000));
    EXPECT_EQ(Table(host)->count, 2);
    ExitVexaCast();
}
