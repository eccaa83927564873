// The URL service as the receiver relies on it, against the demo station on loopback.
#include "platform/UrlService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "input/Station.h"
#include "input/StreamParsers.h"
#include "platform/SocketListener.h"

using namespace vexacast;

namespace {

using platform::UrlHandle;
using radiotest::Station;

constexpr char kRequest[] =
    "GET %s HTTP/1.0\r\nHost: 127.0.0.1:%u\r\nUser-Agent: WinampMPEG/2.00\r\nIcy-MetaData:1\r\n"
    "Accept: */*\r\n\r\n";
constexpr uint32_t kStreamFlags =
    platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache | platform::kUrlRawResponse;

std::string StreamRequest(const Station& station, const std::string& url)
{
    char text[1024];
    std::snprintf(text, sizeof(text), kRequest, url.c_str(), static_cast<unsigned>(station.port()));
    return text;
}

class Session {
public:
    Session() : handle_(platform::OpenUrlSession("VexaCastPlayer Ver1.0"))
    {
        platform::SetUrlConnectTimeout(handle_, 5000);
    }
    ~Session() { platform::CloseUrlHandle(handle_); }
    UrlHandle handle() const { return handle_; }

private:
    UrlHandle handle_;
};

// Reads up to max bytes in pieces of `piece`, until the data end.
std::string ReadUpTo(UrlHandle url, size_t max, uint32_t piece = 1000)
{
    std::string out;
    std::vector<char> buffer(piece);
    while (out.size() < max) {
        uint32_t want = static_cast<uint32_t>(std::min<size_t>(piece, max - out.size()));
        uint32_t got = 0;
        if (!platform::ReadUrl(url, buffer.data(), want, &got) || got == 0) {
            break;
        }
        out.append(buffer.data(), got);
    }
    return out;
}

std::string Looped(size_t count)
{
    auto bytes = radiotest::LoopedAudio(count);
    return std::string(bytes.begin(), bytes.end());
}

TEST(UrlService, RawReplyStartsWithTheStatusLineWhateverItsForm)
{
    const struct {
        const char* statusLine;
        bool audio;
    } cases[] = {
        {"HTTP/1.0 200 OK", true},          {"HTTP/1.1 200 OK", true},
        {"ICY 200 OK", true},               {"ICY 404 Resource Not Found", false},
        {"HTTP/1.0 404 Not Found", false},  {"HTTP/1.0 400 Bad Request", false},
    };
    for (const auto& c : cases) {
        Station station;
        ASSERT_TRUE(station.Start({"--status-line", c.statusLine, "--speed", "20"}));
        Session session;
        std::string url = station.Url("/stream");
        // No metadata asked for: the body is the file itself.
        UrlHandle handle = platform::OpenUrl(session.handle(), url.c_str(),
                                             "Accept: */*\r\n\r\n", kStreamFlags);
        ASSERT_NE(handle, 0u) << c.statusLine;
        std::string reply = ReadUpTo(handle, 30000);
        platform::CloseUrlHandle(handle);
        EXPECT_EQ(reply.rfind(std::string(c.statusLine) + "\r\n", 0), 0u) << c.statusLine;
        size_t end = reply.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << c.statusLine;
        std::string body = reply.substr(end + 4);
        if (c.audio) {
            EXPECT_NE(reply.find("\r\nicy-name:VexaCast Demo Station\r\n"), std::string::npos);
            EXPECT_EQ(body, Looped(body.size())) << c.statusLine;
            EXPECT_GT(body.size(), 20000u);
        } else {
            EXPECT_EQ(body, "<html><body>" + std::string(c.statusLine) + "</body></html>\n");
        }
    }
}

// The reply's head arrives in two pieces, cut at every offset: the bytes handed back, and the
// metadata interval read from them, must not depend on where the network cut them.
TEST(UrlService, HeadSplitAtEveryOffsetGivesTheSameBytes)
{
    for (const char* statusLine : {"ICY 200 OK", "HTTP/1.0 200 OK"}) {
        Station station;
        ASSERT_TRUE(station.Start({"--status-line", statusLine, "--speed", "20"}));
        Session session;
        auto fetch = [&](long split) {
            std::string url = station.Url("/stream?split-header=" + std::to_string(split));
            std::string request = StreamRequest(station, url);
            UrlHandle handle = platform::OpenUrl(session.handle(), url.c_str(), request.c_str(), kStreamFlags);
            std::string reply = handle != 0 ? ReadUpTo(handle, 2000, 1) : std::string();
            platform::CloseUrlHandle(handle);
            return reply;
        };
        std::string whole = fetch(0);
        size_t headLength = whole.find("\r\n\r\n");
        ASSERT_NE(headLength, std::string::npos) << statusLine;
        headLength += 4;
        MetaInterval meta = ParseMetaInterval(whole.c_str(), headLength);
        EXPECT_TRUE(meta.announced);
        EXPECT_EQ(meta.interval, 16000);
        EXPECT_EQ(whole.substr(headLength), Looped(whole.size() - headLength));
        for (size_t split = 1; split < headLength; ++split) {
            ASSERT_EQ(fetch(static_cast<long>(split)), whole) << statusLine << " cut at " << split;
        }
    }
}

TEST(UrlService, StreamRequestIsHttp10WithTheRequestTextLines)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    Session session;
    std::string url = station.Url("/stream");
    std::string request = StreamRequest(station, url);
    UrlHandle handle = platform::OpenUrl(session.handle(), url.c_str(), request.c_str(), kStreamFlags);
    ASSERT_NE(handle, 0u);
    platform::CloseUrlHandle(handle);
    handle = platform::OpenUrl(session.handle(), station.Url("/listen.pls").c_str(), nullptr,
                               platform::kUrlReload | platform::kUrlNoCacheWrite);
    ASSERT_NE(handle, 0u);
    platform::CloseUrlHandle(handle);

    std::string log = station.Requests();
    size_t second = log.find("GET /listen.pls");
    ASSERT_NE(second, std::string::npos) << log;
    std::string stream = log.substr(0, second);
    std::string playlist = log.substr(second);
    EXPECT_EQ(stream.rfind("GET /stream HTTP/1.0\r\n", 0), 0u) << stream;
    for (std::string line : {"Host: 127.0.0.1:" + std::to_string(station.port()),
                             std::string("User-Agent: WinampMPEG/2.00"), std::string("Icy-MetaData:1"),
                             std::string("Accept: */*"), std::string("Pragma: no-cache")}) {
        EXPECT_NE(stream.find("\r\n" + line + "\r\n"), std::string::npos) << line << " in " << stream;
    }
    // The request line of the text is not sent as a header, nor is the session's agent.
    EXPECT_EQ(stream.find("GET http"), std::string::npos) << stream;
    EXPECT_EQ(stream.find("VexaCastPlayer"), std::string::npos) << stream;
    EXPECT_EQ(playlist.rfind("GET /listen.pls HTTP/1.0\r\n", 0), 0u) << playlist;
    EXPECT_NE(playlist.find("\r\nUser-Agent: VexaCastPlayer Ver1.0\r\n"), std::string::npos) << playlist;
}

TEST(UrlService, PlainReplyIsTheBodyAloneAndEnds)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    Session session;
    UrlHandle handle = platform::OpenUrl(session.handle(), station.Url("/listen.pls").c_str(), nullptr, 0);
    ASSERT_NE(handle, 0u);
    char text[4096];
    uint32_t got = 0;
    ASSERT_TRUE(platform::ReadUrl(handle, text, sizeof(text), &got));
    std::string body(text, got);
    EXPECT_EQ(body.rfind("[playlist]\nNumberOfEntries=1\nFile1=" + station.Url("/stream") + "\n", 0), 0u)
        << body;
    EXPECT_TRUE(platform::ReadUrl(handle, text, sizeof(text), &got));
    EXPECT_EQ(got, 0u);
    platform::CloseUrlHandle(handle);
}

TEST(UrlService, RedirectsAreFollowedAndOnlyTheFinalReplyIsHandedBack)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    Session session;
    std::string url = station.Url("/moved/stream");
    UrlHandle handle = platform::OpenUrl(session.handle(), url.c_str(), nullptr, kStreamFlags);
    ASSERT_NE(handle, 0u);
    std::string reply = ReadUpTo(handle, 3000);
    platform::CloseUrlHandle(handle);
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(reply.find("302"), std::string::npos);
    EXPECT_NE(station.Requests().find("GET /stream HTTP/1.0"), std::string::npos);
}

// A redirect never leads the service out of http and https: not to a local file, not elsewhere.
TEST(UrlService, RedirectsToOtherSchemesOpenNothing)
{
    Station station;
    ASSERT_TRUE(station.Start({}));
    Session session;
    for (const char* target : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        std::string url = station.Url("/moved/") + target;
        EXPECT_EQ(platform::OpenUrl(session.handle(), url.c_str(), nullptr, kStreamFlags), 0u) << target;
    }
    // The same redirect within http is followed.
    std::string url = station.Url("/moved/") + station.Url("/listen.pls");
    UrlHandle handle = platform::OpenUrl(session.handle(), url.c_str(), nullptr, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ReadUpTo(handle, 4096).rfind("[playlist]", 0), 0u);
    platform::CloseUrlHandle(handle);
}

TEST(UrlService, ProxyComesFromTheEnvironment)
{
    Station station;  // answers a proxy's absolute request line as its own
    ASSERT_TRUE(station.Start({}));
    std::string proxy = station.Url("");
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    Session session;
    UrlHandle handle = platform::OpenUrl(session.handle(), "http://radio.invalid/listen.pls", nullptr, 0);
    ::unsetenv("http_proxy");
    ASSERT_NE(handle, 0u);
    std::string body = ReadUpTo(handle, 4096);
    platform::CloseUrlHandle(handle);
    EXPECT_EQ(body.rfind("[playlist]", 0), 0u);
    EXPECT_NE(station.Requests().find("GET http://radio.invalid/listen.pls HTTP/1.0"), std::string::npos);
}

TEST(UrlService, ReadsFillTheWholeCountUnlessTheDataEnd)
{
    Station station;
    // No burst, about 64 kB/s: 40000 bytes take many network reads to gather.
    ASSERT_TRUE(station.Start({"--burst", "0", "--speed", "4", "--close-after", "50000"}));
    Session session;
    UrlHandle handle = platform::OpenUrl(session.handle(), station.Url("/stream").c_str(), nullptr, 0);
    ASSERT_NE(handle, 0u);
    std::vector<char> buffer(40000);
    uint32_t got = 0;
    ASSERT_TRUE(platform::ReadUrl(handle, buffer.data(), 40000, &got));
    EXPECT_EQ(got, 40000u);
    ASSERT_TRUE(platform::ReadUrl(handle, buffer.data() + 0, 40000, &got));
    EXPECT_EQ(got, 10000u);  // the server closed after 50000
    ASSERT_TRUE(platform::ReadUrl(handle, buffer.data(), 40000, &got));
    EXPECT_EQ(got, 0u);
    platform::CloseUrlHandle(handle);
    // A closed handle is unknown from then on.
    EXPECT_FALSE(platform::ReadUrl(handle, buffer.data(), 10, &got));
}

TEST(UrlService, RefusedConnectionsAndOtherSchemesOpenNothing)
{
    Session session;
    std::string closed = "http://127.0.0.1:" + std::to_string(radiotest::ClosedPort()) + "/";
    for (const std::string& url : {closed, std::string("file:///etc/hostname"),
                                   std::string("ftp://127.0.0.1/"), std::string("http:nothing")}) {
        EXPECT_EQ(platform::OpenUrl(session.handle(), url.c_str(), nullptr, 0), 0u) << url;
    }
    EXPECT_EQ(platform::OpenUrl(12345678, closed.c_str(), nullptr, 0), 0u);  // unknown session
}

// A close from another thread ends a read or an open that blocks, whichever handle it closes.
TEST(UrlService, CloseFromAnotherThreadBreaksABlockedCall)
{
    Station station;
    ASSERT_TRUE(station.Start({"--stall-after", "1000"}));
    for (bool closeSession : {false, true}) {
        Session session;
        UrlHandle handle = platform::OpenUrl(session.handle(), station.Url("/stream").c_str(), nullptr, 0);
        ASSERT_NE(handle, 0u);
        auto read = std::async(std::launch::async, [handle] {
            std::vector<char> buffer(100000);
            uint32_t got = 0;
            bool ok = platform::ReadUrl(handle, buffer.data(), 100000, &got);
            return std::make_pair(ok, got);
        });
        EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        platform::CloseUrlHandle(closeSession ? session.handle() : handle);
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto [ok, got] = read.get();
        EXPECT_FALSE(ok);
        platform::CloseUrlHandle(handle);  // already closed: ignored
    }

    // A server that takes the connection and never answers holds the open until the close.
    int error = 0;
    platform::SocketHandle mute = platform::ListenOnLoopback(0, &error);
    ASSERT_NE(mute, platform::kInvalidSocket);
    std::string url = "http://127.0.0.1:" + std::to_string(platform::LocalPort(mute)) + "/listen.pls";
    Session session;
    auto open = std::async(std::launch::async, [&session, url] {
        return platform::OpenUrl(session.handle(), url.c_str(), nullptr, 0);
    });
    EXPECT_EQ(open.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    platform::CloseUrlHandle(session.handle());
    ASSERT_EQ(open.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(open.get(), 0u);
    platform::CloseSocket(mute);
}

}  // namespace
