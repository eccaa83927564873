#include "directory/DirectoryFetch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LoopbackServer.h"
#include "VexaCast.h"
#include "support/TestHost.h"

using namespace vexacast;

TEST(DirectoryFetch, SettingsRead)
{
    const struct {
        const char* setting;
        const char* url;
    } urls[] = {
        {"", ""},
        {"http://dir.example", "http://dir.example/wavorra/proflist.asp"},
        {"dir.example:8080", "dir.example:8080/wavorra/proflist.asp"},
        {"http://dir.example/", "http://dir.example/"},
        {"http://dir.example/other.asp?x", "http://dir.example/other.asp?x"},
        {"http:/broken", "http:/broken"},  // left for the client to refuse
    };
    for (const auto& c : urls) {
        EXPECT_EQ(DirectoryUrlOf(c.setting), c.url) << c.setting;
    }
}

// Every way a fetch can fail tells the host of an empty table. A short receive time-out keeps the
// silent server's case quick.
TEST(DirectoryFetch, EveryFailureStillNotifiesAnEmptyTable)
{
    const std::string directory =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n[list]\r\n"
        "Jazz FM\tJazz\thttp://jazz.example:8000\t128\tSmooth all day\r\n"
        "0\r\n"
        "Talk\tNews\thttp://talk.example\t64\t\r\n";
    LoopbackServer notFound(LoopbackServer::Mode::Answer, "HTTP/1.1 404 Not Found\r\n\r\n[list]\r\na\tb\tc\t1\te\r\n");
    LoopbackServer silent(LoopbackServer::Mode::Stall);
    // A directory that parses, followed by more than any directory needs: twice the cap.
    std::string oversized = directory;
    while (oversized.size() < 2 * 1024 * 1024) {
        oversized += "padding\r\n";
    }
    LoopbackServer tooLong(LoopbackServer::Mode::Answer, oversized);
    LoopbackServer endless(LoopbackServer::Mode::Endless, directory);
    const struct {
        const char* name;
        std::string url;  // empty: the setting is unset
    } cases[] = {
        {"no directory set", ""},
        {"connection refused", "http://127.0.0.1:0/wavorra/proflist.asp"},
        {"status 404", notFound.Url("/wavorra/proflist.asp")},
        {"receive time-out", silent.Url("/wavorra/proflist.asp")},
        {"a response past the cap", tooLong.Url("/wavorra/proflist.asp")},
        {"a server that never stops sending", endless.Url("/wavorra/proflist.asp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.url.empty()) {
            unsetenv("VEXACAST_DIRECTORY_URL");
        } else {
            setenv("VEXACAST_DIRECTORY_URL", c.url.c_str(), 1);
        }
        TestHost host;
        StartDirectoryFetch(host.window(), 200);
        ASSERT_TRUE(host.RunUntil([&] { return host.Count(MSG_CHANNEL_LIST) > 0; }, 10000));
        const ChannelList* table = nullptr;
        for (const Notification& note : host.Notifications()) {
            if (note.code == MSG_CHANNEL_LIST) {
                table = reinterpret_cast<const ChannelList*>(note.data);
            }
        }
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->count, 0);
        EXPECT_EQ(table->records[0].column1Text[0], '\0');
        StopDirectoryFetch();
        unsetenv("VEXACAST_DIRECTORY_URL");
    }
    EXPECT_EQ(silent.Requests().size(), 1u);
    EXPECT_TRUE(endless.WaitForClientGone(10000));
}
