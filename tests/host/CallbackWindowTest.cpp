// The callback window's filters and tables, driven by posting its internal messages as the
// engine and the receiver do, and read at a host window of the host kit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Commands.h"
#include "common/PostedText.h"
#include "host/CallbackWindow.h"
#include "host/ModuleState.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "support/TestHost.h"

using namespace vexacast;

namespace {

class CallbackWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module().hostWindow = host.window();
        Module().playingFlag = 0;
        Module().directMedia = 0;
        window = callback::Create(host.window());
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        platform::DestroyWindow(window);
        host.RunFor(0);
        Module().hostWindow = nullptr;
    }

    void PostState(int state) { platform::PostMessage(window, MSG_STATE, state, 0); }
    // The engine's STATE_ENDED of a CMD_OPEN that failed.
    void PostFailedOpen() { platform::PostMessage(window, MSG_STATE, STATE_ENDED, kStateOpenFailed); }

    void PostText(unsigned int message, const char* text)
    {
        char* copy = text != nullptr ? MakePostedText(text, std::strlen(text)) : nullptr;
        platform::PostMessage(window, message, reinterpret_cast<platform::WParam>(copy), 0);
    }

    // Everything is posted from this thread, so dispatching the queue dry hands the host all of it.
    void Settle() { host.RunQueued(); }

    TestHost host;
    platform::WindowHandle window = nullptr;
};

}  // namespace

TEST_F(CallbackWindowTest, IsAHiddenChildOfTheHostWindow)
{
    EXPECT_EQ(platform::GetParent(window), host.window());
    EXPECT_FALSE(platform::IsWindowVisible(window));
}

TEST_F(CallbackWindowTest, PlayingFilterPassesOnlyTheFirstEndAfterPlaying)
{
    PostState(STATE_STOPPED);  // nothing was playing: dropped
    PostState(STATE_ENDED);
    PostState(STATE_PLAYING);
    PostState(STATE_PAUSE_TOGGLED);
    PostState(STATE_STOPPED);
    PostState(STATE_STOPPED);  // repeated: dropped
    PostState(STATE_PAUSE_TOGGLED);
    Settle();
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_PAUSE_TOGGLED,
                                                    STATE_STOPPED, STATE_PAUSE_TOGGLED}));
    EXPECT_EQ(Module().playingFlag, 0);
}

TEST_F(CallbackWindowTest, TheEndOfAFailedOpenReachesTheHostAlthoughNothingPlays)
{
    PostState(STATE_STOPPED);  // the stop before the open, nothing playing: dropped
    PostFailedOpen();          // forwarded
    PostState(STATE_ENDED);    // a normal end with the flag clear: still dropped
    PostState(STATE_STOPPED);
    PostState(STATE_STOPPED);  // repeated stops: still dropped
    Settle();
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_ENDED}));
    ASSERT_EQ(host.Notifications().size(), 1u);
    EXPECT_EQ(host.Notifications()[0].data, STATE_ENDED) << "the host sees the plain state code";
    EXPECT_EQ(Module().playingFlag, 0);
}

TEST_F(CallbackWindowTest, AFailedOpenWhilePlayingEndsItOnce)
{
    PostState(STATE_PLAYING);
    PostFailedOpen();  // forwarded, and it clears the flag
    PostState(STATE_STOPPED);
    PostState(STATE_ENDED);
    PostFailedOpen();  // each failed open is told
    Settle();
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_ENDED, STATE_ENDED}));
    EXPECT_EQ(Module().playingFlag, 0);
}

TEST_F(CallbackWindowTest, PauseKeepsPlayingFlag)
{
    PostState(STATE_PLAYING);
    PostState(STATE_PAUSE_TOGGLED);
    Settle();
    EXPECT_EQ(Module().playingFlag, 1);
}

TEST_F(CallbackWindowTest, HttpStatusTable)
{
    struct Case {
        const char* header;
        unsigned int code;  // 0: nothing reaches the host
        const char* name;
    };
    const Case cases[] = {
        {"ICY 200 OK\r\nicy-name:Radio One\r\nicy-br:128\r\n\r\n", MSG_HTTP_STATUS, "Radio One"},
        {"HTTP/1.0 200 OK\r\nICY-NAME: Loud\r\n\r\n", MSG_HTTP_STATUS, " Loud"},  // blanks stay
        {"HTTP/1.1 200 OK\r\ncontent-type: audio/mpeg\r\n\r\n", 0, nullptr},
        // Icecast sends the name as its ninth line.
        {"HTTP/1.0 200 OK\r\na:1\r\nb:2\r\nc:3\r\nd:4\r\ne:5\r\nf:6\r\ng:7\r\nicy-name:Ninth\r\n\r\n", MSG_HTTP_STATUS, "Ninth"},
        {"ICY 200 OK\r\nicy-name:No line feed", 0, nullptr},
        {"ICY 404 Not Found\r\n\r\n", MSG_HTTP_ERROR, nullptr},
        {"HTTP/1.0 400 Bad Request\r\n\r\n", MSG_HTTP_BAD_REQUEST, nullptr},
        {"HTTP/1.0 500 Oops\r\n\r\n", MSG_HTTP_ERROR, nullptr},
        {"garbage\r\n\r\n", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        host.Clear();
        PostText(MSG_HTTP_STATUS, c.header);
        Settle();
        if (c.code == 0) {
            EXPECT_TRUE(host.Notifications().empty()) << c.header;
            continue;
        }
        ASSERT_EQ(host.Notifications().size(), 1u) << c.header;
        EXPECT_EQ(host.Notifications()[0].code, c.code) << c.header;
        if (c.name != nullptr) {
            EXPECT_EQ(host.Notifications()[0].text, c.name) << c.header;
        } else {
            EXPECT_EQ(host.Notifications()[0].data, 0) << "a station's error carries no number: " << c.header;
        }
    }
}

TEST_F(CallbackWindowTest, MediaFileStatusesTellOnlyErrorsWithTheirNumber)
{
    Module().directMedia = 1;
    struct Case {
        const char* header;
        unsigned int code;  // 0: nothing reaches the host
        VcLParam data;
    };
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", MSG_HTTP_ERROR, 404},
        {"ICY 404 Resource Not Found\r\n\r\n", MSG_HTTP_ERROR, 404},
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", MSG_HTTP_ERROR, 500},
        {"HTTP/1.1 302 Found\r\nLocation: /x.mp3\r\n\r\n", MSG_HTTP_ERROR, 302},
        {"HTTP/1.1 199 Odd\r\n\r\n", MSG_HTTP_ERROR, 199},
        {"HTTP/1.0 400 Bad Request\r\n\r\n", MSG_HTTP_BAD_REQUEST, 0},
        // 2xx: a media file names no station and gives nothing.
        {"HTTP/1.0 200 OK\r\nicy-name:Not A Station\r\n\r\n", 0, 0},
        {"HTTP/1.1 206 Partial Content\r\n\r\n", 0, 0},
        {"HTTP/1.1 299 Whatever\r\n\r\n", 0, 0},
        {"garbage\r\n\r\n", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        host.Clear();
        PostText(MSG_HTTP_STATUS, c.header);
        Settle();
        if (c.code == 0) {
            EXPECT_TRUE(host.Notifications().empty()) << c.header;
            continue;
        }
        ASSERT_EQ(host.Notifications().size(), 1u) << c.header;
        EXPECT_EQ(host.Notifications()[0].code, c.code) << c.header;
        EXPECT_EQ(host.Notifications()[0].data, c.data) << c.header;
    }
    host.Clear();
    PostText(MSG_HTTP_STATUS, nullptr);  // no header text for a media file: nothing, no stop
    Settle();
    EXPECT_TRUE(host.Notifications().empty());
}

TEST_F(CallbackWindowTest, TitlesAreForwardedAfterTheirPrefix)
{
    PostText(MSG_STREAM_TITLE, "StreamTitle='Song A';StreamUrl='';");
    PostText(MSG_STREAM_TITLE, "streamtitle='Song B';");
    PostText(MSG_STREAM_TITLE, "Other='x';");
    PostText(MSG_STREAM_TITLE, nullptr);
    Settle();
    ASSERT_EQ(host.Count(MSG_STREAM_TITLE), 4);
    const auto& notes = host.Notifications();
    EXPECT_EQ(notes[0].text, "'Song A';StreamUrl='';");
    EXPECT_EQ(notes[1].text, "'Song B';");
    EXPECT_EQ(notes[2].text, "Other='x';");
    EXPECT_EQ(notes[3].data, 0);
}

TEST_F(CallbackWindowTest, ForwardedTextsOutliveTheirMessages)
{
    // Several titles queued before the host handles any: each pointer still reads its own text.
    for (int i = 0; i < 10; ++i) {
        PostText(MSG_STREAM_TITLE, ("StreamTitle='" + std::to_string(i) + "';").c_str());
    }
    std::vector<const char*> pointers;
    Settle();
    for (const auto& note : host.Notifications()) {
        pointers.push_back(reinterpret_cast<const char*>(note.data));
    }
    ASSERT_EQ(pointers.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::string(pointers[static_cast<size_t>(i)]), "'" + std::to_string(i) + "';");
    }
}

TEST_F(CallbackWindowTest, PositionWaveformBufferingAndBadUrlAreForwarded)
{
    AudioFormat format{};
    platform::PostMessage(window, MSG_POSITION, reinterpret_cast<platform::WParam>(&format), 0);
    platform::PostMessage(window, MSG_BUFFERING, 1, 42);
    platform::PostMessage(window, MSG_BAD_URL, 0, 0);
    Settle();
    EXPECT_TRUE(host.Has(MSG_POSITION, reinterpret_cast<VcLParam>(&format)));
    EXPECT_TRUE(host.Has(MSG_BUFFERING, 42));
    EXPECT_TRUE(host.Has(MSG_BAD_URL, 0));
}

TEST_F(CallbackWindowTest, DestructionLeavesAQuitMessage)
{
    platform::DestroyWindow(window);
    platform::Message msg;
    bool quit = false;
    while (platform::PeekMessage(&msg, 0, 0, true)) {
        quit = quit || msg.message == platform::kMsgQuit;
    }
    EXPECT_TRUE(quit);
}
